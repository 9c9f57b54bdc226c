/*
 * Controls the size, colour and rays of the player's source. SourceControl probes ahead each frame
 * and scales the source down so that it ends at an obstacle, and plays the rays between capture
 * start and completion. PlayerCatchMultiplier enlarges the source at a capture start, then shrinks
 * it frame by frame and passes the size back through EvaluateSource as a colour blend. Both
 * classes write the same local scale, so a change to one must take the other into account.
 */
#include "Wispfall/SourceControl.hpp"

#include "Wispfall/FloatExtensions.hpp"
#include "engine/render/light.hpp"
#include "engine/render/particles.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Wispfall {

using namespace Tamsel;

// ---- SourceControl ---------------------------------------------------------------------------

void SourceControl::Fields(engine::FieldVisitor& v) {
    v.Field("boostColor", boostColor);
    v.Field("lightBeam", lightBeam);
    v.Field("tornadoParticle", tornadoParticle);
    v.Field("raysParticle", raysParticle);
    v.Field("sourceLength", sourceLength);
    v.Field("obstacleMask", obstacleMask);
    v.Field("raycastFrom", raycastFrom);
}

void SourceControl::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void SourceControl::Start() {
    // The designed size has to be taken before Update first changes the scale; it is the reference
    // for both shortening and restoring.
    _startScale = transform().LocalScale();
    SyncColors();
}

void SourceControl::SyncColors() {
    // The beam's own colour is the base colour, and the tornado is made to match it.
    if (auto* beam = lightBeam.Get()) _startColor = beam->GetColor();
    if (auto* tornado = tornadoParticle.Get()) tornado->SetStartColor(_startColor);
}

void SourceControl::UpdateColors(const engine::Color& color) {
    if (auto* beam = lightBeam.Get()) beam->SetColor(color);
    if (auto* tornado = tornadoParticle.Get()) tornado->SetStartColor(color);
}

void SourceControl::EvaluateSource(float t) {
    // At 0 this gives the base colour, at 1 the boost colour.
    UpdateColors(engine::Color::Lerp(_startColor, boostColor, t));
}

void SourceControl::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<GameSignals::GhostCaptureStartSignal, &SourceControl::CaptureStart>(this);
    _signalBus->Subscribe<GameSignals::GhostCaptureCompleteSignal, &SourceControl::CaptureComplete>(this);
}

void SourceControl::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<GameSignals::GhostCaptureStartSignal, &SourceControl::CaptureStart>(this);
    _signalBus->Unsubscribe<GameSignals::GhostCaptureCompleteSignal, &SourceControl::CaptureComplete>(this);
}

void SourceControl::CaptureStart(const GameSignals::GhostCaptureStartSignal&) {
    if (auto* rays = raysParticle.Get()) rays->Play();
}

void SourceControl::CaptureComplete(const GameSignals::GhostCaptureCompleteSignal&) {
    if (auto* rays = raysParticle.Get()) rays->Stop();
}

void SourceControl::Update() {
    engine::Transform* from = raycastFrom.Get();
    if (!from) return;
    engine::Transform& t = transform();
    if (engine::Physics::Raycast(from->Position(), from->Forward(), kProbeDistance, obstacleMask, _hit)) {
        // The probe may reach farther than the source does; a hit at or beyond sourceLength does
        // not shorten it.
        if (_hit.distance < sourceLength) {
            // Scales in proportion to the free distance: a start scale of 2, a length of 10 and a
            // hit at 4 give 0.8. The x value is used for all three axes, and it replaces whatever
            // scale is set, a boosted one included.
            const float s = _startScale.x * _hit.distance / sourceLength;
            t.SetLocalScale(glm::vec3(s));
            return;
        }
    }
    // Clear of obstacles: give back the designed size, but leave a boosted source alone.
    if (t.LocalScale().x < _startScale.x) t.SetLocalScale(_startScale);
}

// ---- PlayerCatchMultiplier -------------------------------------------------------------------

void PlayerCatchMultiplier::Fields(engine::FieldVisitor& v) {
    v.Field("source", source);
    v.Field("increaseFactor", increaseFactor);
    v.Field("reductionSpeed", reductionSpeed);
    v.Field("maxScale", maxScale);
}

void PlayerCatchMultiplier::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void PlayerCatchMultiplier::Start() {
    // This size is the low end of the range that Update maps to a colour blend.
    if (auto* s = source.Get()) _startScale = s->transform().LocalScale();
}

void PlayerCatchMultiplier::OnEnable() {
    if (_signalBus)
        _signalBus->Subscribe<GameSignals::GhostCaptureStartSignal, &PlayerCatchMultiplier::BoostSource>(
            this);
}

void PlayerCatchMultiplier::OnDisable() {
    if (_signalBus)
        _signalBus->Unsubscribe<GameSignals::GhostCaptureStartSignal, &PlayerCatchMultiplier::BoostSource>(
            this);
}

void PlayerCatchMultiplier::BoostSource(const GameSignals::GhostCaptureStartSignal&) {
    SourceControl* s = source.Get();
    if (!s) return;
    const glm::vec3 scale = s->transform().LocalScale();
    // Growth builds on the current scale, so captures in quick succession compound: with a factor
    // of 0.5, scale 1 goes to 1.5 and then to 2.25.
    const glm::vec3 target = scale + scale * increaseFactor;
    // A boost that would reach maxScale is skipped whole, not cut down to the limit. With a limit
    // of 2, the second step above does not happen.
    if (target.x >= maxScale) return;
    engine::Ref<PlayerCatchMultiplier> self(this);
    // The flag is raised only when the tween completes, so that Update does not shrink the source
    // during the first boost. The Ref covers this component being destroyed before then.
    engine::DoScale(s->transform(), target, 0.5f).OnComplete([self] {
        if (auto* me = self.Get()) me->_excitedState = true;
    });
}

void PlayerCatchMultiplier::Update() {
    if (!_excitedState) return;
    SourceControl* s = source.Get();
    if (!s) return;
    engine::Transform& t = s->transform();
    glm::vec3 scale = t.LocalScale();
    // The floor is the fixed size 1, not the designed start scale.
    if (scale.x <= 1.0f) return;
    // Each axis loses the same amount, at reductionSpeed units per second: a speed of 0.5 and a
    // frame of 0.02 s take off 0.01. The last step may end slightly below 1.
    scale -= glm::vec3(reductionSpeed * engine::Time::DeltaTime());
    t.SetLocalScale(scale);
    // The range from start scale to maxScale is mapped to 0 to 1, so the colour goes back to the
    // base as the size does.
    s->EvaluateSource(FloatExtensions::Remap(scale.x, _startScale.x, maxScale, 0.0f, 1.0f));
}

}  // namespace Wispfall
