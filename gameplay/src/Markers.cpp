/*
 * Two world markers driven by the frame loop. PopMarker scales itself up from nothing, tracks an
 * optional target, then shrinks and destroys its own object once its time is up. CaptureRing sits
 * with a ghost and waits for capture signals on the bus: the start signal for its own ghost spawns
 * a ring, LateUpdate advances the clock and redraws the fill, and the complete signal destroys the
 * ring. Both do their positioning in LateUpdate.
 */
#include "Wispfall/Markers.hpp"

#include <algorithm>
#include <vector>

#include "Wispfall/Ghost.hpp"
#include "engine/render/sprite.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Wispfall {

using namespace Tamsel;

// ---- PopMarker -------------------------------------------------------------------------------

void PopMarker::Fields(engine::FieldVisitor& v) {
    v.Field("lifetime", lifetime);
    v.Field("popTime", popTime);
}

void PopMarker::Follow(engine::Transform& target, const glm::vec3& offset) {
    _follow.Reset(&target);
    // The offset is in world axes: LateUpdate adds it to the target's position without turning it
    // with the target.
    _offset = offset;
}

void PopMarker::Start() {
    engine::Transform& t = transform();
    // The scale has to be read before it is zeroed, as it is the size the grow tween ends at.
    _designedScale = t.LocalScale();
    t.SetLocalScale(glm::vec3(0.0f));
    engine::Tween grow = engine::DoScale(t, _designedScale, popTime).SetEase(engine::Ease::OutBack);
    engine::LinkTo(grow, *this);
}

void PopMarker::LateUpdate() {
    // When the target is gone or was never set, the marker stays where it is and still runs out
    // its time.
    if (engine::Transform* f = _follow.Get()) transform().SetPosition(f->Position() + _offset);
    _age += engine::Time::DeltaTime();
    // The lifetime counts from the end of the growth: with popTime 0.25 and lifetime 1, the shrink
    // starts at age 1.25. _leaving lets it start only once.
    if (_leaving || _age < popTime + lifetime) return;
    _leaving = true;
    engine::Tween shrink = engine::DoScale(transform(), 0.0f, popTime).SetEase(engine::Ease::InBack);
    // The callback keeps a Ref rather than a raw pointer, so an object destroyed before the tween
    // completes is not destroyed again.
    engine::Ref<engine::GameObject> self(&gameObject());
    shrink.OnComplete([self] {
        if (engine::GameObject* o = self.Get()) engine::Destroy(o);
    });
    engine::LinkTo(shrink, *this);
}

// ---- CaptureRing -----------------------------------------------------------------------------

void CaptureRing::Fields(engine::FieldVisitor& v) {
    v.Field("ringTemplate", ringTemplate);
    v.Field("height", height);
    v.Field("duration", duration);
}

void CaptureRing::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    // The ghost is optional: without one, both signal handlers return at their first check and the
    // ring stays idle.
    _ghost.Reset(c.TryResolve<Ghost>());
}

void CaptureRing::OnEnable() {
    // Only a running capture has anything to do in LateUpdate: the frame loop passes over an
    // idle ring (a level of many ghosts holds as many idle rings).
    SkipLateUpdate(!_running);
    if (!_signalBus || _subscribed) return;
    _signalBus->Subscribe<GameSignals::GhostCaptureStartSignal, &CaptureRing::OnCaptureStart>(this);
    _signalBus->Subscribe<GameSignals::GhostCaptureCompleteSignal, &CaptureRing::OnCaptureComplete>(this);
    _subscribed = true;
}

void CaptureRing::OnDisable() {
    if (!_signalBus || !_subscribed) return;
    _signalBus->Unsubscribe<GameSignals::GhostCaptureStartSignal, &CaptureRing::OnCaptureStart>(this);
    _signalBus->Unsubscribe<GameSignals::GhostCaptureCompleteSignal, &CaptureRing::OnCaptureComplete>(this);
    _subscribed = false;
}

void CaptureRing::OnDestroy() {
    // The ring is spawned without a parent, so it would not go away with this object by itself.
    if (engine::GameObject* r = _ring.Get()) engine::Destroy(r);
}

float CaptureRing::Progress() const {
    if (!_running) return _ring.Get() ? 1.0f : 0.0f;
    // A duration of 2 with 0.5 elapsed gives 0.25. A zero or negative duration counts as full at
    // once, which also avoids the division.
    return duration > 0.0f ? std::clamp(_elapsed / duration, 0.0f, 1.0f) : 1.0f;
}

void CaptureRing::OnCaptureStart(const GameSignals::GhostCaptureStartSignal& s) {
    // A start that arrives while a capture runs is ignored; otherwise the clock would restart and
    // the first ring would be lost track of.
    if (!s.Ghost || s.Ghost != _ghost.Get() || _running || !ringTemplate.Valid()) return;
    _running = true;
    SkipLateUpdate(false);
    _elapsed = 0.0f;
    _ring.Reset(engine::Instantiate(ringTemplate));
    // Placed at once, so that the new ring does not wait for the next LateUpdate to get its
    // position and its empty fill.
    Place();
}

void CaptureRing::OnCaptureComplete(const GameSignals::GhostCaptureCompleteSignal& s) {
    if (!s.Ghost || s.Ghost != _ghost.Get()) return;
    _running = false;
    SkipLateUpdate(true);
    if (engine::GameObject* r = _ring.Get()) engine::Destroy(r);
    _ring.Reset(nullptr);
}

void CaptureRing::LateUpdate() {
    if (!_running) return;
    // The clock may run past the duration. Progress clamps it, so the ring stays full until the
    // complete signal arrives.
    _elapsed += engine::Time::DeltaTime();
    Place();
}

void CaptureRing::Place() {
    engine::GameObject* ring = _ring.Get();
    if (!ring) return;
    // follows the ghost as it flies, but not its scale: the ring stays while the ghost shrinks
    ring->transform().SetPosition(transform().Position() + glm::vec3(0.0f, height, 0.0f));
    const float fill = Progress();
    // the walk is a handful of sprites on a ring's few objects; no list is kept between frames
    struct Walk {
        // Sets the amount on sprites at every depth below the ring, but not on a sprite of the
        // ring's root object itself.
        static void Fill(engine::Transform& t, float amount, bool root) {
            if (!root)
                if (auto* s = t.gameObject().GetComponent<engine::SpriteRenderer>()) s->fillAmount = amount;
            for (engine::Transform* c : t.Children()) Fill(*c, amount, false);
        }
    };
    Walk::Fill(ring->transform(), fill, true);
}

}  // namespace Wispfall
