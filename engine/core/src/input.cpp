/*
 * Plays back scripted input: a JSON text becomes a list of stamped events, and these are fed frame
 * by frame into an InputFrame. Load reads a file and hands its text to Parse, which checks the
 * whole script before returning, so a bad event stops the load with an error naming the origin and
 * the event. Poll then applies the events that are due, using each one once and carrying pointer
 * state from call to call. Debug and call events are only queued on the frame by Poll;
 * ScriptCommands::Run carries them out, through the registered debug handler or a component method
 * found by object path.
 */
#include "engine/input.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/console.hpp"
#include "engine/object.hpp"
#include "engine/scene.hpp"
#include "engine/trace.hpp"
#include "engine/serialize.hpp"

namespace engine {
using nlohmann::json;

// Letters match in either case, since a single character is raised to upper case first: "w" and
// "W" both give the key with the value 'W'. Longer names must match the table exactly, so "space"
// gives Key::None, as does an empty name. Parse relies on None to reject a key.
Key KeyFromName(std::string_view name) {
    if (name.size() == 1) {
        // toupper is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast through unsigned char.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '`') return static_cast<Key>(c);
    }
    static const std::pair<std::string_view, Key> named[] = {
        {"Space", Key::Space}, {"Escape", Key::Escape}, {"Return", Key::Return}, {"Enter", Key::Return},
        {"Tab", Key::Tab},     {"Backquote", Key::Backquote}, {"F1", Key::F1},  {"F2", Key::F2},
        {"F3", Key::F3},       {"F4", Key::F4},   {"F5", Key::F5},   {"F6", Key::F6},
        {"F7", Key::F7},       {"F8", Key::F8},   {"F9", Key::F9},   {"F10", Key::F10},
        {"F11", Key::F11},     {"F12", Key::F12}};
    for (const auto& [n, k] : named)
        if (n == name) return k;
    return Key::None;
}

namespace {
glm::vec2 Point(const json& j, const std::string& where) {
    glm::vec2 p{};
    // The size is tested before j[0] and j[1] are read, because indexing a const JSON array past
    // its end is undefined.
    if (!j.is_array() || j.size() != 2 || !NumberFits(j[0], p.x) || !NumberFits(j[1], p.y))
        throw std::runtime_error(where + ": expected a point [x, y] of numbers in float range, got " +
                                 j.dump());
    return p;
}
}  // namespace

std::unique_ptr<ScriptedInput> ScriptedInput::Load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot open the input script");
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), file.string());
}

// All or nothing: the first invalid event throws, and no partly filled script is returned. Event
// numbers in messages count from 0, so the third entry is reported as "event 2".
std::unique_ptr<ScriptedInput> ScriptedInput::Parse(std::string_view text, const std::string& origin) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {  // 1e1100 is an out_of_range error, not a parse error
        throw std::runtime_error(origin + ": not valid JSON: " + e.what());
    }
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array())
        throw std::runtime_error(origin + ": an input script is an object with an \"events\" list");
    auto script = std::make_unique<ScriptedInput>();
    std::size_t i = 0;
    for (const auto& e : doc["events"]) {
        const std::string where = origin + ": event " + std::to_string(i++);
        if (!e.is_object()) throw std::runtime_error(where + ": must be an object");
        Event ev{};
        // Counters rather than flags, so that both a missing and a doubled member are caught after
        // the loop. {"frame": 3, "tap": [1, 2]} ends with 1 and 1; adding "key": "A" makes kinds 2
        // and the event is refused.
        int stamps = 0, kinds = 0;
        for (auto& [key, value] : e.items()) {
            if (key == "frame") {
                // A whole number written as 3.0 is refused too, since the JSON library stores it
                // as a float.
                if (!value.is_number_integer() || value.get<long long>() < 1)
                    throw std::runtime_error(where + ": \"frame\" must be a frame number from 1");
                ev.frame = value.get<long long>();
                ++stamps;
            } else if (key == "time") {
                if (!value.is_number() || value.get<double>() < 0)
                    throw std::runtime_error(where + ": \"time\" must be seconds from 0");
                ev.time = value.get<double>();
                ++stamps;
            } else if (key == "down" || key == "move" || key == "up" || key == "tap") {
                ev.kind = key == "down" ? Event::Kind::Down
                          : key == "move" ? Event::Kind::Move
                          : key == "up"   ? Event::Kind::Up
                                          : Event::Kind::Tap;
                ev.position = Point(value, where);
                ++kinds;
            } else if (key == "key") {
                if (!value.is_string() || KeyFromName(value.get<std::string>()) == Key::None)
                    throw std::runtime_error(where + ": unknown key " + value.dump());
                ev.kind = Event::Kind::Key;
                ev.key = KeyFromName(value.get<std::string>());
                ++kinds;
            } else if (key == "joystick") {
                // Null lets go of the stick, which differs from [0, 0]: Poll resets the frame's
                // optional value for the first and stores a centred position for the second.
                if (value.is_null()) {
                    ev.kind = Event::Kind::JoystickRelease;
                } else {
                    ev.kind = Event::Kind::Joystick;
                    ev.position = Point(value, where);
                    // The small margin admits directions rounded to a few digits: [0.70711,
                    // 0.70711] has a length of about 1.000005 and passes, while [1, 1] at about
                    // 1.414 does not.
                    if (glm::length(ev.position) > 1.0001f)
                        throw std::runtime_error(where + ": joystick values lie within the unit circle");
                }
                ++kinds;
            } else if (key == "focus" || key == "pause") {
                if (!value.is_boolean()) throw std::runtime_error(where + ": \"" + key + "\" must be true or false");
                ev.kind = key == "focus" ? Event::Kind::Focus : Event::Kind::Pause;
                ev.flag = value.get<bool>();
                ++kinds;
            } else if (key == "quit") {
                // The member's presence is the action; its value is not read.
                ev.kind = Event::Kind::Quit;
                ++kinds;
            } else if (key == "debug") {
                if (!value.is_array() || value.size() != 3 ||
                    !std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); }))
                    throw std::runtime_error(
                        where + ": \"debug\" is [\"<page>\", \"<category>\", \"<option>\"], got " +
                        value.dump());
                ev.kind = Event::Kind::Command;
                ev.command.kind = ScriptCommand::Kind::Debug;
                // The order page, category, option matters, as Run picks the arguments by index.
                for (const auto& v : value) ev.command.args.push_back(v.get<std::string>());
                ++kinds;
            } else if (key == "call") {
                // With the size fixed at 2 and both names required, an extra or misspelt member is
                // refused instead of being ignored.
                const bool ok = value.is_object() && value.size() == 2 && value.contains("object") &&
                                value.contains("method") && value["object"].is_string() &&
                                value["method"].is_string() && !value["object"].get<std::string>().empty() &&
                                !value["method"].get<std::string>().empty();
                if (!ok)
                    throw std::runtime_error(
                        where + ": \"call\" is {\"object\": \"<path>\", \"method\": \"<name>\"}, got " +
                        value.dump());
                ev.kind = Event::Kind::Command;
                ev.command.kind = ScriptCommand::Kind::Call;
                ev.command.args = {value["object"].get<std::string>(), value["method"].get<std::string>()};
                ++kinds;
            } else if (key != "comment") {
                throw std::runtime_error(where + ": unknown member \"" + key + "\"");
            }
        }
        if (stamps != 1) throw std::runtime_error(where + ": needs exactly one of \"frame\" or \"time\"");
        if (kinds != 1) throw std::runtime_error(where + ": needs exactly one action (tap, down, move, up, key, joystick, focus, pause, quit, debug, call)");
        script->events_.push_back(ev);
    }
    // Stable order by stamp within each kind of stamp; Poll takes every event that is due.
    std::stable_sort(script->events_.begin(), script->events_.end(), [](const Event& a, const Event& b) {
        const bool af = a.frame >= 0, bf = b.frame >= 0;
        if (af && bf) return a.frame < b.frame;
        if (!af && !bf) return a.time < b.time;
        return false;
    });
    return script;
}

// Held state, joystick, focus and pause are written only when an event changes them, so between
// events the frame keeps what the caller passed in. Events are used up as they fire, so a script
// plays through once.
void ScriptedInput::Poll(InputFrame& frame, long long frameIndex, double time) {
    // The second half of a tap: the press went out in an earlier Poll and the release follows in
    // the next one. It comes before the events so that holding_ is already false, and a "down" due
    // in this same call counts as a new press.
    if (releaseTap_) {
        frame.pointerUp = true;
        frame.pointerHeld = false;
        holding_ = false;
        releaseTap_ = false;
    }
    // An event that is not due is passed over rather than ending the loop, because frame and time
    // stamps share the list and a later entry can be due first.
    for (std::size_t i = next_; i < events_.size(); ++i) {
        Event& e = events_[i];
        if (e.kind == Event::Kind::None_) continue;
        // Comparing with <= means an event whose exact frame was never polled still fires at the
        // next call. The 1e-9 absorbs rounding in a summed clock: ten steps of 0.1 add up to
        // 0.9999999999999999, which still reaches an event at time 1.
        const bool due = e.frame >= 0 ? e.frame <= frameIndex : e.time <= time + 1e-9;
        if (!due) continue;
        switch (e.kind) {
            case Event::Kind::Down:
                // A "down" while the pointer is already held moves it without signalling another
                // press.
                frame.pointerDown = !holding_;
                frame.pointerHeld = true;
                holding_ = true;
                position_ = e.position;
                break;
            case Event::Kind::Move: position_ = e.position; break;
            case Event::Kind::Up:
                frame.pointerUp = holding_;
                frame.pointerHeld = false;
                holding_ = false;
                position_ = e.position;
                break;
            case Event::Kind::Tap:
                frame.pointerDown = true;
                frame.pointerHeld = true;
                holding_ = true;
                releaseTap_ = true;
                position_ = e.position;
                break;
            case Event::Kind::Key: frame.keysDown.set(static_cast<unsigned char>(e.key)); break;
            case Event::Kind::Joystick: frame.joystick = e.position; break;
            case Event::Kind::JoystickRelease: frame.joystick.reset(); break;
            case Event::Kind::Focus: frame.focus = e.flag; break;
            case Event::Kind::Pause: frame.pause = e.flag; break;
            case Event::Kind::Quit: frame.quit = true; break;
            // Moving the command out is fine because the event is marked consumed just below and
            // is not read again.
            case Event::Kind::Command: frame.commands.push_back(std::move(e.command)); break;
            case Event::Kind::None_: break;
        }
        e.kind = Event::Kind::None_;  // consumed
    }
    while (next_ < events_.size() && events_[next_].kind == Event::Kind::None_) ++next_;
    // Written on every call, so the pointer rests at its last place in frames without events. Only
    // the final position of a frame is seen: a "down" at [10, 10] and a "move" to [50, 50] due
    // together show the press at [50, 50].
    frame.pointerPosition = position_;
    frame.touchCount = frame.pointerHeld ? 1 : 0;
}

namespace {
// A function-local static is built on first use, so a handler can be set during static
// initialisation without depending on the order of source files. It stays empty until
// SetDebugHandler fills it.
ScriptCommands::DebugHandler& DebugPress() {
    static ScriptCommands::DebugHandler handler;
    return handler;
}
}  // namespace

void ScriptCommands::SetDebugHandler(DebugHandler handler) {
    DebugPress() = std::move(handler);
}

// Scenes are tried in index order, and the search goes on to the next one if the object is absent
// or none of its components accepts the method. The first component to return true ends it, so at
// most one call succeeds.
bool ScriptCommands::Call(const std::string& path, const std::string& method) {
    for (int i = 0; i < SceneManager::SceneCount(); ++i) {
        Scene* scene = SceneManager::GetSceneAt(i);
        GameObject* object = scene ? scene->Find(path) : nullptr;
        if (!object) continue;
        // A copy of the list: the method may add or remove components.
        std::vector<Ref<Component>> components;
        // Handles rather than pointers, so a component freed by an earlier call in the loop tests
        // as null instead of dangling.
        for (const auto& c : object->Components()) components.emplace_back(c.get());
        for (auto& c : components)
            if (c && !c->IsDestroying() && c->CallMethod(method)) return true;
    }
    return false;
}

// Returns whether the command took effect. A failure is only a warning and is traced with done set
// to false, so the script carries on.
bool ScriptCommands::Run(const ScriptCommand& command) {
    // A missing argument reads as an empty string, so a command built with too few arguments does
    // not index past the end.
    const auto arg = [&](std::size_t i) { return i < command.args.size() ? command.args[i] : std::string(); };
    bool done = false;
    if (command.kind == ScriptCommand::Kind::Debug) {
        // The handler is tested first, since calling an empty std::function throws; with none set,
        // the command counts as not done.
        done = DebugPress() && DebugPress()(arg(0), arg(1), arg(2));
        Trace::Record("input", "debug",
                      {{"page", arg(0)}, {"category", arg(1)}, {"option", arg(2)}, {"done", done}});
        if (!done)
            Console::Warning("Input script: no debug option \"" + arg(2) + "\" in category \"" + arg(1) +
                             "\" of page \"" + arg(0) + "\"");
    } else {
        done = Call(arg(0), arg(1));
        Trace::Record("input", "call", {{"object", arg(0)}, {"method", arg(1)}, {"done", done}});
        if (!done)
            Console::Warning("Input script: no object \"" + arg(0) + "\" with a method \"" + arg(1) +
                             "\" in the loaded scenes");
    }
    return done;
}

}  // namespace engine
