/*
 * Records an object's position and yaw in the trace when either has changed, and turns the C and F
 * keys into level-complete and level-fail signals.
 */
#include "Tamsel/InputLab.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Tamsel/Signals.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"
#include "engine/trace.hpp"

namespace Tamsel {

void InputLabTracer::LateUpdate() {
    const glm::vec3 p = transform().Position();
    const float yaw = transform().EulerAngles().y;
    // The comparison is with the last recorded pose, not last frame's, so a drift too slow to pass
    // in one frame adds up until it is recorded.
    const glm::vec3 d = p - _position;
    // Below a micrometre or a thousandth of a degree nothing visible changed.
    if (std::abs(d.x) < 1e-6f && std::abs(d.y) < 1e-6f && std::abs(d.z) < 1e-6f &&
        std::abs(yaw - _yaw) < 1e-3f)
        return;
    Record();
}

void InputLabTracer::Record() {
    // The pose is stored even with tracing off, so enabling it later does not report old movement.
    _position = transform().Position();
    _yaw = transform().EulerAngles().y;
    if (!engine::Trace::Enabled()) return;
    engine::Trace::Record("position", transform().Path(),
                          {{"position", {_position.x, _position.y, _position.z}}, {"yaw", _yaw}});
}

void InputLabKeys::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void InputLabKeys::Update() {
    if (!_signalBus) return;
    if (engine::Input::GetKeyDown(engine::Key::C)) _signalBus->Fire(LevelCompleteSignal{});
    if (engine::Input::GetKeyDown(engine::Key::F)) _signalBus->Fire(LevelFailSignal{});
}

}  // namespace Tamsel
