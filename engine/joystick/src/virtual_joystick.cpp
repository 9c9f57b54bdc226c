/*
 * Turns scripted or pointer input into a stick value on each Update and hands it to the listeners.
 * A scripted value is tried first, then the pointer, and if neither is active a stick that was
 * held is released. Base, knob and value are stored before the listeners run, so they can read the
 * matching state from the joystick.
 */
#include "engine/virtual_joystick.hpp"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/input.hpp"

namespace engine {

void VirtualJoystick::Fields(FieldVisitor& v) {
    v.Field("radius", radius);
    v.Field("scriptedBase", scriptedBase);
}

// Ids count up from 1, which leaves 0 free to mark a slot blanked during a call.
std::uint32_t VirtualJoystick::AddExecutedListener(Listener listener) {
    const std::uint32_t id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void VirtualJoystick::RemoveExecutedListener(std::uint32_t id) {
    for (auto& e : listeners_) {
        if (e.id != id) continue;
        if (firing_ > 0) {
            // The loop in Fire walks by index: blank the slot now, compact once it is done.
            e.id = 0;
            e.fn = nullptr;
            removedWhileFiring_ = true;
        } else {
            listeners_.erase(std::find_if(listeners_.begin(), listeners_.end(),
                                          [id](const Entry& x) { return x.id == id; }));
        }
        return;
    }
}

// Blanked slots are left out, so the count is already right inside a listener that has just
// removed an entry.
std::size_t VirtualJoystick::ListenerCount() const {
    return static_cast<std::size_t>(
        std::count_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return e.id != 0; }));
}

// firing_ counts nested calls. Slots are compacted only when the outermost call ends, because
// erasing earlier would shift the indices an outer loop is still using.
void VirtualJoystick::Fire(glm::vec2 value) {
    ++firing_;
    // Listeners added meanwhile wait for the next frame.
    const std::size_t n = listeners_.size();
    for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) {
        if (listeners_[i].id == 0) continue;
        Listener& fn = listeners_[i].fn;
        fn(*this, value);
    }
    if (--firing_ == 0 && removedWhileFiring_) {
        removedWhileFiring_ = false;
        std::erase_if(listeners_, [](const Entry& e) { return e.id == 0; });
    }
}

namespace {
// Vectors inside the circle, zero included, pass through undivided; (3, 4) has length 5 and
// becomes (0.6, 0.8).
glm::vec2 ClampToUnit(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 1.0f ? v / len : v;
}
}  // namespace

float VirtualJoystick::PixelRadius() const {
    // A radius of zero or less counts as 1. With the default 150, a 540-pixel-wide screen gives 75
    // pixels of travel.
    const float r = radius > 0.0f ? radius : 1.0f;
    return r * static_cast<float>(Input::ScreenWidth()) / 1080.0f;
}

void VirtualJoystick::Update() {
    // A screen width of 0 makes the travel 0 as well, and r is a divisor below.
    const float r = PixelRadius() > 0.0f ? PixelRadius() : 1.0f;
    if (const auto scripted = Input::ScriptedJoystick()) {
        held_ = true;
        // Lets a pointer that is still down when the script lets go start a fresh hold at its
        // current position.
        pointerDriven_ = false;
        value_ = ClampToUnit(*scripted);
        base_ = glm::vec2(scriptedBase.x * static_cast<float>(Input::ScreenWidth()),
                          scriptedBase.y * static_cast<float>(Input::ScreenHeight()));
        knob_ = base_ + value_ * r;
        Fire(value_);
        return;
    }
    // The second condition catches a pointer that is already down without a press seen here, such
    // as after a scripted value ends.
    if (Input::GetMouseButtonDown(0) || (Input::GetMouseButton(0) && !pointerDriven_)) {
        held_ = true;
        pointerDriven_ = true;
        base_ = Input::PointerPosition();
    }
    if (pointerDriven_ && Input::GetMouseButton(0)) {
        glm::vec2 offset = Input::PointerPosition() - base_;
        const float len = glm::length(offset);
        // With r = 150, an offset of (300, 0) shortens to (150, 0) and the value becomes (1, 0).
        // The base does not follow the pointer.
        if (len > r) offset *= r / len;
        knob_ = base_ + offset;
        value_ = ClampToUnit(offset / r);
        Fire(value_);
        return;
    }
    // Clearing held_ before the call is what keeps the zero from being sent again on the next
    // frame.
    if (held_) {
        // Released this frame (pointer up, or the script let go): one last call with zero.
        held_ = false;
        pointerDriven_ = false;
        value_ = glm::vec2(0.0f);
        knob_ = base_;
        Fire(value_);
    }
}

// Ends the hold, so a pointer still down when updates resume begins a new one with its base at the
// pointer's position then.
void VirtualJoystick::OnDisable() {
    held_ = false;
    pointerDriven_ = false;
    value_ = glm::vec2(0.0f);
}

void RegisterJoystickComponents() {
    ComponentRegistry::Register<VirtualJoystick>("Engine::VirtualJoystick");
}

}  // namespace engine
