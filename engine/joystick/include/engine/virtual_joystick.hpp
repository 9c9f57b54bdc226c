#pragma once
// A floating virtual joystick. Pressing the primary pointer anywhere puts the stick's base
// there; dragging moves the knob after the pointer, up to `radius` from the base. The radius is
// given for a 1080-pixel-wide screen and follows the screen's width, so a full push takes the
// same share of the screen on any device. The value is the knob's offset divided by the
// radius (inside the unit circle). A joystick value
// from an input script (Input::ScriptedJoystick) wins over the pointer while it is set.
//
// While the stick is held, every frame calls the execution listeners with the joystick and its
// value; the frame it is released they are called once more with zero, and then not again
// until the next press.
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <vector>

#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

class VirtualJoystick : public Component {
  public:
    WF_COMPONENT("Engine::VirtualJoystick")
    using Listener = std::function<void(VirtualJoystick&, glm::vec2)>;

    /// Knob travel from the base that gives a full value of 1, in pixels of a 1080-wide screen.
    float radius = 150.0f;
    /// The travel in pixels of the current screen.
    float PixelRadius() const;
    /// Where the stick is drawn while a script drives it (fractions of the screen size).
    glm::vec2 scriptedBase{0.5f, 0.2f};

    void Fields(FieldVisitor& v) override;

    /// Adds an execution listener (called with the joystick and its value); returns its id.
    std::uint32_t AddExecutedListener(Listener listener);
    /// Removes a listener by id; safe inside a call of the listeners.
    void RemoveExecutedListener(std::uint32_t id);
    /// Number of listeners.
    std::size_t ListenerCount() const;

    /// True while the stick is held (pointer down or a scripted value set).
    bool Held() const { return held_; }
    /// The current value, inside the unit circle; zero while released.
    glm::vec2 Value() const { return value_; }
    /// Base position on screen (pixels, origin bottom left), valid while held.
    glm::vec2 BasePosition() const { return base_; }
    /// Knob position on screen (pixels, origin bottom left), valid while held.
    glm::vec2 KnobPosition() const { return knob_; }

  protected:
    void Update() override;
    void OnDisable() override;

  private:
    void Fire(glm::vec2 value);
    struct Entry {
        std::uint32_t id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    std::uint32_t nextId_ = 1;
    int firing_ = 0;
    bool removedWhileFiring_ = false;
    bool held_ = false;
    bool pointerDriven_ = false;
    glm::vec2 value_{0.0f};
    glm::vec2 base_{0.0f};
    glm::vec2 knob_{0.0f};
};

/// Registers "Engine::VirtualJoystick" for scene files.
void RegisterJoystickComponents();

}  // namespace engine
