#pragma once
// Input as the game sees it: the primary pointer (first touch or left mouse button), keys
// that went down this frame, the joystick value scripts may feed to a virtual joystick, and
// the screen size. Input sources (an input script, the window) fill one InputFrame per frame.
#include <bitset>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Keyboard keys the game reads (letters, digits and a few controls).
enum class Key : unsigned char {
    None = 0,
    A = 'A', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0 = '0', Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Space = ' ', Escape = 27, Return = 13, Tab = 9, Backquote = '`',
    F1 = 128, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
/// "E", "Space", "F1"... to a key; Key::None when unknown.
Key KeyFromName(std::string_view name);

/// A scripted request for the game itself rather than a device: press a debug option, or call
/// a method a component registered by name. Input scripts carry them; the frame loop carries
/// them out right after the frame's input (see ScriptCommands).
struct ScriptCommand {
    enum class Kind { Debug, Call };
    Kind kind = Kind::Call;
    /// Debug: page, category, option. Call: object path, method name.
    std::vector<std::string> args;
};

/// What the input sources report for one frame.
struct InputFrame {
    bool pointerHeld = false;
    bool pointerDown = false;  // went down this frame
    bool pointerUp = false;    // went up this frame
    glm::vec2 pointerPosition{0.0f};  // pixels, origin bottom-left
    int touchCount = 0;
    std::bitset<256> keysDown;  // went down this frame
    std::bitset<256> keysHeld;
    std::optional<glm::vec2> joystick;  // scripted joystick value, kept until changed
    // application events raised this frame
    std::optional<bool> focus;
    std::optional<bool> pause;
    bool quit = false;
    std::vector<ScriptCommand> commands;  // raised this frame, in script order
};

/// Something that fills the input of each frame.
class InputSource {
public:
    virtual ~InputSource() = default;
    /// Called at the start of each frame, before anything else runs. `frame` is the frame
    /// about to run, `time` the unscaled time at its start.
    virtual void Poll(InputFrame& frame, long long frameIndex, double time) = 0;
    /// True when the source has nothing left to say (a script at its end).
    virtual bool Finished() const { return false; }
};

/// An input script: JSON with an "events" array, each event stamped with "frame" or "time"
/// (unscaled seconds). The format is in docs/cli.md.
class ScriptedInput final : public InputSource {
public:
    /// Reads a script; throws std::runtime_error naming the file and the bad event.
    static std::unique_ptr<ScriptedInput> Load(const std::filesystem::path& file);
    /// Parses a script from text (`origin` names it in errors).
    static std::unique_ptr<ScriptedInput> Parse(std::string_view text, const std::string& origin);
    void Poll(InputFrame& frame, long long frameIndex, double time) override;
    bool Finished() const override { return next_ >= events_.size() && !releaseTap_; }

    struct Event {
        long long frame = -1;
        double time = -1.0;
        enum class Kind { None_, Down, Move, Up, Tap, Key, Joystick, JoystickRelease, Focus, Pause, Quit, Command } kind = Kind::None_;
        glm::vec2 position{0.0f};
        Key key = Key::None;
        bool flag = false;
        ScriptCommand command;  // Command
    };

private:
    std::vector<Event> events_;
    std::size_t next_ = 0;
    bool holding_ = false;
    bool releaseTap_ = false;
    glm::vec2 position_{0.0f};
};

/// Carries out the script commands of a frame, each traced as one line of kind "input"
/// ("debug" with page, category and option; "call" with object and method; "done" says
/// whether it found what it names). Calls are the engine's own: the first component of the
/// object at that path (in any loaded scene) that registered the method runs it. Debug presses
/// go to the handler the run sets, since the debug panel lives outside the engine.
class ScriptCommands {
public:
    /// Presses a debug option; returns false when there is no such option.
    using DebugHandler = std::function<bool(const std::string& page, const std::string& category,
                                            const std::string& option)>;
    static void SetDebugHandler(DebugHandler handler);
    /// Runs one command now; false (with a console warning naming it) when it found nothing.
    static bool Run(const ScriptCommand& command);
    /// Calls `method` on the object at `path` ("Root/Child") of the loaded scenes.
    static bool Call(const std::string& path, const std::string& method);
};

class Input {
public:
    static bool GetMouseButtonDown(int button) { return button == 0 && frame_.pointerDown; }
    static bool GetMouseButton(int button) { return button == 0 && frame_.pointerHeld; }
    static bool GetMouseButtonUp(int button) { return button == 0 && frame_.pointerUp; }
    /// Pointer position in pixels (origin bottom-left).
    static glm::vec2 PointerPosition() { return frame_.pointerPosition; }
    static int TouchCount() { return frame_.touchCount; }
    static bool GetKeyDown(Key key) { return frame_.keysDown.test(static_cast<unsigned char>(key)); }
    static bool GetKey(Key key) { return frame_.keysHeld.test(static_cast<unsigned char>(key)); }
    /// The joystick value an input script set, if any.
    static std::optional<glm::vec2> ScriptedJoystick() { return frame_.joystick; }
    static int ScreenWidth() { return screenWidth_; }
    static int ScreenHeight() { return screenHeight_; }
    static void SetScreenSize(int width, int height) {
        screenWidth_ = width;
        screenHeight_ = height;
    }
    static const InputFrame& Frame() { return frame_; }

private:
    friend class Engine;
    static inline InputFrame frame_;
    static inline int screenWidth_ = 1080;
    static inline int screenHeight_ = 1920;
};

}  // namespace engine
