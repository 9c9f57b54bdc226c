/*
 * Drives a ghost from idle turning to its capture. RandomRotation turns it with two coroutines,
 * while GhostBehaviour turns the events of EnemyVision into signals, markers and effects.
 * Ghost::Capture shuts vision and wandering off, then two things run side by side: Update pulls
 * the ghost to the player's source, and a tween sequence scales it away. The end of the sequence,
 * not the arrival at the source, completes the capture. _moveToSource and SkipUpdate must change
 * together, or Update is either skipped during a capture or called for nothing.
 */
#include "Wispfall/Ghost.hpp"

#include <cmath>
#include <string>

#include "Tamsel/Signals.hpp"
#include "Wispfall/Markers.hpp"
#include "Wispfall/Player.hpp"
#include "engine/console.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/math.hpp"
#include "engine/physics/components.hpp"
#include "engine/random.hpp"
#include "engine/render/animator.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/rig.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Wispfall {

using namespace Tamsel;

// ---- Ghost -----------------------------------------------------------------------------------

void Ghost::Fields(engine::FieldVisitor& v) {
    v.Field("captureRig", captureRig);
    v.Field("moveSpeed", moveSpeed);
    v.Field("rotateSpeed", rotateSpeed);
}

void Ghost::Inject(engine::DiContainer& c) {
    // Player, collider, vision and bus are required; whatever comes from TryResolve may be
    // missing, and the code that uses it checks for null.
    _player.Reset(&c.Resolve<Player>());
    _rotateToDirection.Reset(c.TryResolve<RotateToDirection>());
    _randomRotation.Reset(c.TryResolve<RandomRotation>());
    _rigBuilder.Reset(c.TryResolve<engine::RigBuilder>());
    _collider.Reset(&c.Resolve<engine::Collider>());
    _rigidbody.Reset(c.TryResolve<engine::Rigidbody>());
    _enemyVision.Reset(&c.Resolve<engine::EnemyVision>());
    _ghostVisual.Reset(c.TryResolve<GhostVisual>());
    _signalBus = &c.Resolve<engine::SignalBus>();
}

engine::EnemyVision* Ghost::EnemyVision() const {
    return _enemyVision.Get();
}

// The start signal goes out at once, the complete signal after the sequence. The ghost swells to
// 1.2 from 0.5 s to 0.7 s, holds until 1.0 s and shrinks to nothing by 1.5 s, so completion comes
// about 1.5 s after the call.
void Ghost::Capture(std::function<void()> onCaptureComplete) {
    if (_signalBus) {
        GameSignals::GhostCaptureStartSignal start;
        start.Ghost = this;
        _signalBus->Fire(start);
    }
    if (auto* visual = _ghostVisual.Get()) visual->SetCatching();
    // With the collider left on, the flash could touch the ghost again during its flight and start
    // a second capture.
    if (auto* c = _collider.Get()) c->SetEnabled(false);
    // Update sets the position directly from here on; a kinematic body keeps forces and gravity
    // from pulling against it.
    if (auto* rb = _rigidbody.Get()) rb->SetIsKinematic(true);
    if (auto* vision = _enemyVision.Get()) {
        vision->SetEnabled(false);
        vision->SetConeVisible(false);
    }
    // Its OnDisable stops the turning coroutines, which would otherwise write the rotation in the
    // same frames as Update.
    if (auto* wander = _randomRotation.Get()) wander->SetEnabled(false);
    _moveToSource = true;
    SkipUpdate(false);
    _rotateFromSource = true;

    engine::Transform& t = transform();
    engine::Ref<Ghost> self(this);
    _captureSequence = engine::Tweens::CreateSequence();
    _captureSequence.Insert(0.5f, engine::DoScale(t, 1.2f, 0.2f));
    _captureSequence.Insert(1.0f, engine::DoScale(t, 0.0f, 0.5f));
    engine::LinkTo(_captureSequence, *this);
    _captureSequence.OnComplete([self, done = std::move(onCaptureComplete)] {
        if (done) done();
        // Read only after the caller's callback has run, since that callback may destroy the
        // ghost; in that case no complete signal is fired.
        Ghost* me = self.Get();
        if (!me) return;
        if (me->_signalBus) {
            GameSignals::GhostCaptureCompleteSignal complete;
            complete.Ghost = me;
            complete.Position = me->transform().Position();
            me->_signalBus->Fire(complete);
        }
        me->_moveToSource = false;
        me->SkipUpdate(true);
    });
}

// Awake takes the flag's value instead of always skipping, so a capture begun before it keeps its
// updates.
void Ghost::Awake() {
    // Update only flies a captured ghost to the source: until then the frame loop passes over it.
    SkipUpdate(!_moveToSource);
}

void Ghost::Update() {
    if (!_moveToSource) return;
    // Sent on every frame of the capture, so listeners must expect a stream of these between the
    // start and complete signals.
    if (_signalBus) _signalBus->Fire(GameSignals::GhostCapturingSignal{});
    Player* player = _player.Get();
    if (!player) return;
    engine::Transform& t = transform();
    const float dt = engine::Time::DeltaTime();
    if (engine::Transform* ref = player->RotationReference()) {
        const glm::vec3 d = t.Position() - ref->Position();
        const float len = glm::length(d);
        // When ghost and reference point coincide there is no direction to normalise; the last one
        // is kept and a division by zero avoided.
        if (len > 1e-6f) _directionFromPlayer = d / len;
    }
    // The source's position is read anew each frame, so the ghost follows a moving player.
    // MoveTowards does not overshoot: with a moveSpeed of 10 and a frame of 0.02 s the step is at
    // most 0.2 units.
    if (engine::Transform* src = player->Source())
        t.SetPosition(engine::Mathf::MoveTowards(t.Position(), src->Position(), moveSpeed * dt));
    // A normalised direction has length 1, so this test only holds back a direction that is still
    // zero.
    if (_rotateFromSource && glm::length(_directionFromPlayer) > 0.5f) {
        // Head away from the player: the up axis along the direction, plus the small tilt of
        // the ghost's own down axis read as Euler degrees.
        const glm::vec3 e = engine::Mathf::ToEuler(engine::Mathf::LookRotation(_directionFromPlayer));
        // LookRotation points the z axis along the direction; 90 degrees more pitch brings the up
        // axis there. For a direction of +z the angles (0, 0, 0) become (90, 0, 0), which carries
        // up onto +z.
        const glm::quat headAway = engine::Mathf::Euler(glm::vec3(e.x + 90.0f, e.y, e.z));
        // The components of this unit vector lie between -1 and 1, so read as degrees they tilt
        // the ghost by no more than one degree per axis.
        const glm::vec3 down = -t.Up();
        _finalRotation = headAway * engine::Mathf::Euler(down);
        // Closes a fraction of the remaining angle each frame, so the turn slows as it nears its
        // goal: a rotateSpeed of 5 at 0.02 s covers a tenth of what is left.
        t.SetRotation(engine::Mathf::Slerp(t.Rotation(), _finalRotation, rotateSpeed * dt));
    }
}

// ---- GhostBehaviour --------------------------------------------------------------------------

void GhostBehaviour::Fields(engine::FieldVisitor& v) {
    v.Field("exclama_template", exclama_template);
    v.Field("death_fx_template", death_fx_template);
    v.Field("enemy", enemy);
}

void GhostBehaviour::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _ghost.Reset(&c.Resolve<Ghost>());
}

void GhostBehaviour::Start() {
    animator.Reset(GetComponentInChildren<engine::Animator>());
}

void GhostBehaviour::OnEnable() {
    engine::EnemyVision* vision = enemy.Get();
    if (!vision) return;
    // Remembers which vision holds the handlers. The ids mean something only there, and `enemy`
    // may point elsewhere by the time OnDisable runs.
    _registeredOn.Reset(vision);
    _ids[0] = vision->onDeath.Add([this] { OnDeath(); });
    _ids[1] = vision->onAlert.Add([this](glm::vec3 target) { OnAlert(target); });
    _ids[2] = vision->onSeen.Add([this](glm::vec3 target, int distance) { OnSeen(target, distance); });
    _ids[3] = vision->onDetect.Add([this](glm::vec3 target, int distance) { OnDetect(target, distance); });
    _ids[4] = vision->onTouch.Add([this](glm::vec3 target) { OnTouch(target); });
}

// The handlers capture `this`, so they have to be gone before the component is. A vision that was
// destroyed first reads null and needs no removal.
void GhostBehaviour::OnDisable() {
    engine::EnemyVision* vision = _registeredOn.Get();
    if (vision) {
        vision->onDeath.Remove(_ids[0]);
        vision->onAlert.Remove(_ids[1]);
        vision->onSeen.Remove(_ids[2]);
        vision->onDetect.Remove(_ids[3]);
        vision->onTouch.Remove(_ids[4]);
    }
    _registeredOn.Reset(nullptr);
    for (auto& id : _ids) id = 0;
}

void GhostBehaviour::OnAlert(glm::vec3) {
    std::string line = "On Alert State: ";
    if (auto* vision = enemy.Get()) line += vision->StateName();
    engine::Console::Log(line);
    if (!exclama_template.Valid()) return;
    const glm::vec3 above(0.0f, 4.0f, 0.0f);
    // glm::quat takes w first, so (1, 0, 0, 0) is the identity: the marker appears unrotated, 4
    // units above the ghost.
    engine::GameObject* marker = engine::Instantiate(exclama_template, transform().Position() + above,
                                                     glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // not parented, yet it stays over the ghost's head when the ghost turns to chase
    if (marker)
        if (auto* pop = marker->GetComponent<PopMarker>()) pop->Follow(transform(), above);
}

void GhostBehaviour::OnSeen(glm::vec3, int) {}

// There is no latch as in OnTouch: each detection event sends its own signal.
void GhostBehaviour::OnDetect(glm::vec3, int) {
    if (!_signalBus) return;
    GameSignals::PlayerDetectedSignal detected;
    detected.DetectedBy = _ghost.Get();
    _signalBus->Fire(detected);
}

// One ghost reports the failure once, however often it touches the player. The flag belongs to
// this component, so another ghost can still send its own signal.
void GhostBehaviour::OnTouch(glm::vec3) {
    if (_levelFail) return;
    _levelFail = true;
    if (_signalBus) _signalBus->Fire(LevelFailSignal{});
}

void GhostBehaviour::OnDeath() {
    if (!death_fx_template.Valid()) return;
    // Created without a parent, so the effect does not depend on the ghost staying in the scene.
    if (engine::GameObject* fx = engine::Instantiate(death_fx_template))
        fx->transform().SetPosition(transform().Position() + glm::vec3(0.0f, 0.5f, 0.0f));
}

// ---- GhostVisual -----------------------------------------------------------------------------

void GhostVisual::Inject(engine::DiContainer& c) {
    _skinnedMeshRenderer.Reset(c.TryResolve<engine::SkinnedMeshRenderer>());
}

void GhostVisual::SetCatching() {
    if (auto* r = _skinnedMeshRenderer.Get())
        if (engine::Material* m = r->GetMaterial(0)) m->SetFloat("_Brightness", 3.0f);
}

// ---- RotateToDirection -----------------------------------------------------------------------

void RotateToDirection::RotateTowards(glm::vec3 direction, float speed, std::function<void()> onRotationEnd) {
    StartRoutine(Turn(engine::Mathf::LookRotation(direction), speed, std::move(onRotationEnd)));
}

// Speed is the share of the turn made per second, whatever the angle: at speed 2 any turn takes
// about half a second. Start and target are fixed at the beginning, so the turn overrides other
// changes of rotation while it runs.
engine::Routine RotateToDirection::Turn(glm::quat target, float speed, std::function<void()> onRotationEnd) {
    const glm::quat start = transform().Rotation();
    float t = 0.0f;
    for (;;) {
        transform().SetRotation(engine::Mathf::Slerp(start, target, t));
        t += speed * engine::Time::DeltaTime();
        co_await engine::NextFrame{};
        if (t >= 1.0f) break;
    }
    if (onRotationEnd) onRotationEnd();
}

// ---- RandomRotation --------------------------------------------------------------------------

void RandomRotation::Fields(engine::FieldVisitor& v) {
    v.Field("right", right);
    v.Field("rotateSpeed", rotateSpeed);
    v.Field("lerpEase", lerpEase);
    v.Field("yRot", yRot);
}

// Only clears the flag; the coroutines end when they next look at it, RotateTo in its next frame
// and ChooseDir after its current wait. OnEnable does not set the flag again, so enabling the
// component anew does not undo this.
bool RandomRotation::StopRotation() {
    _canRotate = false;
    return false;
}

void RandomRotation::OnEnable() {
    StartRoutine(RotateTo());
    StartRoutine(ChooseDir());
}

// Without this, each disabling and enabling would add another pair of coroutines.
void RandomRotation::OnDisable() {
    StopAllRoutines();
}

engine::Routine RandomRotation::ChooseDir() {
    // Each pass stands for a fresh ChooseDir; one loop keeps it to one coroutine frame.
    while (_canRotate) {
        // The direction is drawn apart from the turns: a change of `right` does not bend the turn
        // in progress but counts from the next step on.
        co_await engine::WaitSeconds{static_cast<float>(engine::Random::Range(1, 3))};
        right = engine::Random::Value() > 0.5f;
    }
}

engine::Routine RandomRotation::RotateTo() {
    // Each pass of the outer loop stands for a fresh RotateTo.
    for (;;) {
        const int step = engine::Random::Range(15, 45);
        // yRot is a running sum and may pass 360; DeltaAngle takes care of the wrap. From a yaw of
        // 350 a step of +30 gives 380, a difference of 30 degrees, and at a rotateSpeed of 60 the
        // turn lasts 0.5 s.
        yRot += right ? static_cast<float>(step) : -static_cast<float>(step);
        const float localYaw = transform().LocalEulerAngles().y;
        const float length = std::fabs(engine::Mathf::DeltaAngle(localYaw, yRot)) / rotateSpeed;
        const glm::quat start = transform().Rotation();
        const glm::quat end = engine::Mathf::Euler(glm::vec3(0.0f, yRot, 0.0f));
        // Written as a negation so that the NaN of 0/0 ends up here too, along with the negative
        // length from a negative speed.
        if (!(length > 0.0f)) {
            // A turn with no length restarts; wait a frame so a bad turning speed cannot spin here.
            co_await engine::NextFrame{};
            continue;
        }
        float elapsed = 0.0f;
        for (;;) {
            // Checked every frame, so a stop takes effect in mid-turn and leaves the ghost at the
            // angle it has reached.
            if (!_canRotate) co_return;
            elapsed += engine::Time::DeltaTime();
            // The ease shapes progress over the whole turn from a fixed start. The last pass runs
            // with elapsed at or beyond length, so the curve is read to its end.
            transform().SetRotation(engine::Mathf::Slerp(start, end, lerpEase.Evaluate(elapsed / length)));
            co_await engine::NextFrame{};
            if (elapsed >= length) break;
        }
    }
}

}  // namespace Wispfall
