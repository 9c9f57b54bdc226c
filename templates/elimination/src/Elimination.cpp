/*
 * Carries an avatar from standing to falling to dead, and turns the deaths into a won or lost
 * level. Landing after a long fall and touching a deadly object both end in
 * AvatarStateController::SetAvatarState, which turns the body limp and reports the death once to
 * AvatarsController. That controller fires LevelCompleteSignal when the count reaches the total,
 * or LevelFailSignal when a delayed check still finds avatars left. It hears its own signals, and
 * the flags they set keep a level from ending twice. Delayed calls go by name, so the names
 * registered in Awake must match those given to Invoke.
 */
#include "Tamsel_Elimination/Elimination.hpp"

#include <cmath>

#include "Tamsel/SelectorInput.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "Tamsel/TemplateLevels.hpp"
#include "Tamsel/TemplateUI.hpp"
#include "engine/physics/components.hpp"
#include "engine/random.hpp"
#include "engine/render/render_tweens.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace Tamsel_Elimination {

using namespace Tamsel;

// ---- renderer ----

void AvatarStickmanRenderer::Fields(engine::FieldVisitor& v) {
    v.Field("thisRenderer", thisRenderer);
    v.Field("limbRenderers", limbRenderers);
    v.Field("avatarDeadColor", avatarDeadColor);
}

void AvatarStickmanRenderer::SetDead() {
    // Shared by the main renderer and the limbs, so the whole figure changes in the same 0.3 s.
    auto grey = [this](engine::Renderer& r) {
        // The first two slots, as many of them as the renderer has: a one-material limb is
        // greyed too instead of reaching for a slot that is not there.
        const std::size_t slots = std::min<std::size_t>(2, r.MaterialCount());
        for (std::size_t i = 0; i < slots; ++i) engine::DoColor(r, avatarDeadColor, 0.3f, "_Color", i);
        for (std::size_t i = 0; i < slots; ++i)
            if (engine::Material* m = r.GetMaterial(i)) m->SetTexture("_MainTex", "");
    };
    // Handles that resolve to nothing are skipped, so a figure may lack a main renderer or some
    // limbs.
    if (auto* r = thisRenderer.Get()) grey(*r);
    for (auto& ref : limbRenderers)
        if (auto* r = ref.Get()) grey(*r);
}

// ---- controller ----

void AvatarsController::Fields(engine::FieldVisitor& v) {
    v.Field("failCheckDuration", failCheckDuration);
    v.Field("timeLimit", timeLimit);
    v.Field("moveLimit", moveLimit);
    v.Field("movesOutReason", movesOutReason);
    v.Field("timeUpReason", timeUpReason);
}

void AvatarsController::Inject(engine::DiContainer& c) {
    // The container supplies the arguments of Construct, with the tags as the list bound in
    // EliminationInstaller.
    c.Call(this, &AvatarsController::Construct);
    _session = c.TryResolve<TemplateSession>();
    // A move is one drag of a tool: counted when the selector picks it, ended at its release.
    // The selector has one handler per event, so one set before is kept and called first.
    if (auto* selector = c.TryResolve<SelectorInput>()) {
        // The selector keeps these handlers and may outlive this controller, so they hold a handle
        // and test it on each call.
        engine::Ref<AvatarsController> self(this);
        // The old handler is copied into before ahead of the assignment, so the chain does not
        // call itself. A null transform means nothing was picked, and no move is spent.
        selector->TapDownEvent = [self, before = selector->TapDownEvent](engine::Transform* t) {
            if (before) before(t);
            if (t && self) self->UseMove();
        };
        selector->TapUpEvent = [self, before = selector->TapUpEvent](engine::Transform* t) {
            if (before) before(t);
            if (t && self) self->EndMove();
        };
    }
}

void AvatarsController::Construct(engine::SignalBus& signalBus, StorageManager& storage,
                                  std::vector<AvatarTag*> avatarTags) {
    _signalBus = &signalBus;
    _storageManager = &storage;
    _avatarTags.clear();
    // Handles are stored, and an avatar destroyed before Start still adds to the size of the list.
    for (AvatarTag* t : avatarTags) _avatarTags.emplace_back(t);
}

void AvatarsController::Awake() {
    // CancelCheck and the IsInvoking tests use these names too, so a renamed method has to change
    // in all those places.
    RegisterMethod("CheckFail", [this] { CheckFail(); });
    RegisterMethod("ScheduleFailCheck", [this] { ScheduleFailCheck(); });
    RegisterMethod("TimeUp", [this] { TimeUp(); });
}

void AvatarsController::Start() {
    // Fixed for the whole level. It replaces the zero that TemplateLevelManager wrote in its
    // Awake, which is why it is set in Start.
    _total = static_cast<int>(_avatarTags.size());
    if (_storageManager) _storageManager->SetTotalEntities(_total);
    // A negative limit counts as 0, here and in what is published.
    _movesLeft = std::max(0, moveLimit);
    PublishMoves();
}

// The session is written before the signal goes out, because the HUD answers it by reading the
// session. A container that does not declare the signal is passed over.
void AvatarsController::PublishMoves() {
    if (_session) {
        _session->moves = _movesLeft;
        _session->movesLimit = std::max(0, moveLimit);
    }
    if (_signalBus && _signalBus->IsDeclared<MovesUpdateSignal>())
        _signalBus->Fire(MovesUpdateSignal{_movesLeft, std::max(0, moveLimit)});
}

// With a limit of 3, three picks return true and leave 2, 1 and 0; a fourth returns false. Without
// a limit it returns false as well, and the matching EndMove then does nothing.
bool AvatarsController::UseMove() {
    if (moveLimit <= 0 || _movesLeft <= 0 || _failed || _complete) return false;
    --_movesLeft;
    _moving = true;
    PublishMoves();
    return true;
}

void AvatarsController::EndMove() {
    // Ignores the release of a drag that was not counted, such as one made after the moves ran
    // out.
    if (!_moving) return;
    _moving = false;
    // The last shove gets failCheckDuration to play out, as after the time limit.
    if (_movesLeft == 0 && !_failed && !_complete && !IsInvoking("CheckFail")) {
        // Set just when this call schedules the check, so a time limit that ran out earlier keeps
        // its own reason.
        SetReason(movesOutReason);
        ScheduleFailCheck();
    }
}

void AvatarsController::OnEnable() {
    if (!_signalBus) return;
    // Completion has two handlers: this one drops calls already pending, and LevelCompleted sets
    // the flag that stops new ones.
    _signalBus->Subscribe<LevelCompleteSignal, &AvatarsController::CancelCheck>(this);
    _signalBus->Subscribe<LevelStartSignal, &AvatarsController::LevelStarted>(this);
    _signalBus->Subscribe<LevelFailSignal, &AvatarsController::LevelFailed>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &AvatarsController::LevelCompleted>(this);
}

void AvatarsController::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelCompleteSignal, &AvatarsController::CancelCheck>(this);
    _signalBus->Unsubscribe<LevelStartSignal, &AvatarsController::LevelStarted>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &AvatarsController::LevelFailed>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &AvatarsController::LevelCompleted>(this);
}

void AvatarsController::LevelStarted() {
    // A second start signal does not restart a running clock.
    if (timeLimit > 0.0f && !IsInvoking("TimeUp")) Invoke("TimeUp", timeLimit);
}

// The limit does not end the level by itself. With a limit of 30 s and a failCheckDuration of 1 s
// the verdict falls 31 s after the start. If the moves ran out first and their check is pending,
// that check and its reason stand.
void AvatarsController::TimeUp() {
    if (_failed || _complete || IsInvoking("CheckFail")) return;
    SetReason(timeUpReason);
    ScheduleFailCheck();
}

void AvatarsController::SetReason(const std::string& reason) {
    if (_session) _session->reason = reason;
}

void AvatarsController::CheckFail() {
    // A level fails once: the moves and the time limit may both have scheduled a check.
    if (_failed || _complete) return;
    // The last avatar may have died during the delay, and then nothing is fired. Otherwise the
    // signal comes back to LevelFailed, which sets the flag tested above.
    if (_eliminated < _total && _signalBus) _signalBus->Fire(LevelFailSignal{});
}

// Cancels the time limit as well, since it could otherwise schedule a new check after the win.
void AvatarsController::CancelCheck() {
    CancelInvoke("CheckFail");
    CancelInvoke("TimeUp");
}

// Keeps one check pending at most; a later call does not push it back.
void AvatarsController::ScheduleFailCheck() {
    if (!IsInvoking("CheckFail")) Invoke("CheckFail", failCheckDuration);
}

// Expects one call per avatar, which the _reported flag of AvatarStateController ensures. The
// store is raised by steps from what it holds, so three deaths add 3 and 30 points. After a
// failure deaths still count and score, but cannot complete the level.
void AvatarsController::RecordElimination() {
    ++_eliminated;
    if (_storageManager) {
        _storageManager->SetCurrentEntity(_storageManager->CurrentEntity() + 1);
        _storageManager->SetCurrentScore(_storageManager->CurrentScore() + 10);
    }
    // The count passes the total once, so testing for equality fires the signal once.
    if (_eliminated == _total && !_failed && _signalBus) _signalBus->Fire(LevelCompleteSignal{});
}

// ---- state controller ----

void AvatarStateController::Fields(engine::FieldVisitor& v) {
    v.Field("groundLayer", groundLayer);
    v.Field("raycastStartOffsetPoint", raycastStartOffsetPoint);
    v.Field("raycastLength", raycastLength);
    v.Field("avatarCheckRate", avatarCheckRate);
    v.Field("fallDeathTime", fallDeathTime);
}

void AvatarStateController::Inject(engine::DiContainer& c) {
    // These resolve from the avatar's own place in the hierarchy: animation and puppet are its
    // siblings, and the controller is found among its parents.
    _avatarAnimation.Reset(c.TryResolve<AvatarAnimation>());
    _avatarPuppet.Reset(c.TryResolve<AvatarPuppet>());
    _controller.Reset(c.TryResolve<AvatarsController>());
}

// Runs on each check, even when the state is unchanged, so what it calls must bear repeating: the
// animation methods leave a clip that is already playing alone. The trace likewise records calls,
// not changes.
void AvatarStateController::SetAvatarState(State state) {
    _avatarState = state;
    if (engine::Trace::Enabled())
        engine::Trace::Record("avatar", "state",
                              {{"object", transform().Path()},
                               {"state", state == State::Idle      ? "Idle"
                                         : state == State::Falling ? "Falling"
                                                                   : "Death"}});
    if (auto* a = _avatarAnimation.Get()) a->SetState(state);
    if (state != State::Death) return;
    if (auto* p = _avatarPuppet.Get()) p->SetDead();
    // Death can be set again by a later trigger, but the elimination is reported once. It comes
    // last because the final death fires LevelCompleteSignal from inside this call, when this
    // avatar is already limp.
    if (!_reported) {
        _reported = true;
        if (auto* c = _controller.Get()) c->RecordElimination();
    }
}

void AvatarStateController::Start() {
    SetAvatarState(State::Idle);
    // A random first delay, so the avatars of a level do not all check in the same frame.
    const float first = engine::Random::Range(0.0f, avatarCheckRate);
    // The repeat interval is also the unit of _fallChecks, so changing avatarCheckRate changes how
    // finely a fall is measured.
    InvokeRepeating("CheckState", first, avatarCheckRate, [this] { CheckState(); });
}

void AvatarStateController::Update() {
    _gameTime += engine::Time::DeltaTime();
}

// With the default values the ray starts 0.2 above the avatar's position and is 0.5 long, so it
// finds ground down to 0.3 below it. Without the offset it would start at the floor's surface and
// could miss it.
bool AvatarStateController::IsGrounded() {
    const glm::vec3 from = transform().Position() + raycastStartOffsetPoint;
    return engine::Physics::Raycast(from, glm::vec3(0.0f, -1.0f, 0.0f), raycastLength, groundLayer, _hit,
                                    false);
}

void AvatarStateController::CheckState() {
    // Nothing is judged in the first two seconds, so an avatar placed slightly above the floor can
    // settle without counting as falling. Death is final: no later check brings the avatar back to
    // Idle.
    if (_avatarState == State::Death || _gameTime < 2.0f) return;
    if (IsGrounded()) {
        // Short falls do not add up: three airborne checks, a landing and three more stay below a
        // threshold of four.
        _fallChecks = 0;
        SetAvatarState(_deathOnNextLand ? State::Death : State::Idle);
        return;
    }
    ++_fallChecks;
    SetAvatarState(State::Falling);
    // Fall time in whole checks, rounded up: 0.4 s at a rate of 0.1 s needs 4, and 0.45 s needs 5.
    // The small subtraction keeps a quotient that float division left just above 4 from rounding
    // up to 5. A fallDeathTime of 0 still needs one airborne check.
    const int needed = std::max(1, static_cast<int>(std::ceil(fallDeathTime / avatarCheckRate - 1e-4f)));
    // The avatar does not die in the air; the next grounded check turns this flag into Death.
    // Nothing clears it, so a long fall stays deadly however the avatar comes down.
    if (_fallChecks >= needed) _deathOnNextLand = true;
}

// ---- animation ----

void AvatarAnimation::Fields(engine::FieldVisitor& v) {
    v.Field("idleClips", idleClips);
    v.Field("fallingClip", fallingClip);
    v.Field("winClip", winClip);
}

void AvatarAnimation::Inject(engine::DiContainer& c) {
    _animancer.Reset(c.TryResolve<engine::AnimationPlayer>());
    _signalBus = c.TryResolve<engine::SignalBus>();
}

void AvatarAnimation::OnEnable() {
    if (_signalBus) _signalBus->Subscribe<LevelCompleteSignal, &AvatarAnimation::SetWin>(this);
}

void AvatarAnimation::OnDisable() {
    if (_signalBus) _signalBus->Unsubscribe<LevelCompleteSignal, &AvatarAnimation::SetWin>(this);
}

void AvatarAnimation::Start() {
    // The state controller's Start asks for the idle clip too; whichever comes second finds it
    // playing and leaves it.
    SetIdle();
}

void AvatarAnimation::SetState(AvatarStateController::State state) {
    switch (state) {
        case AvatarStateController::State::Falling:
            SetFalling();
            break;
        case AvatarStateController::State::Idle:
            SetIdle();
            break;
        case AvatarStateController::State::Death:
            break;  // the ragdoll takes over
    }
}

void AvatarAnimation::SetIdle() {
    auto* a = _animancer.Get();
    if (!a || idleClips.empty()) return;
    // Grounded checks come here again and again. Without this test each would pick another clip
    // and start a new fade, so a new choice is made just when another clip has taken over, as
    // after a fall.
    if (_selectedIdleClip && a->IsPlaying(_selectedIdleClip)) return;
    // The upper bound of the integer range has to be exclusive: three clips must give an index
    // from 0 to 2.
    _selectedIdleClip =
        idleClips[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(idleClips.size())))];
    a->CrossFade(_selectedIdleClip, 0.3f);
}

void AvatarAnimation::SetFalling() {
    auto* a = _animancer.Get();
    // As with the idle clip, repeated checks must not restart the fade while the avatar is still
    // in the air.
    if (!a || !fallingClip || a->IsPlaying(fallingClip)) return;
    if (auto* s = a->CrossFade(fallingClip, 0.3f)) s->SetSpeed(3.0f);
}

void AvatarAnimation::SetWin() {
    if (auto* a = _animancer.Get(); a && winClip) a->CrossFade(winClip, 0.3f);
}

// ---- puppet ----

void AvatarPuppet::Fields(engine::FieldVisitor& v) {
    v.Field("_avatarRenderer", _avatarRenderer);
    v.Field("checkCollider", checkCollider);
    v.Field("bodyCollider", bodyCollider);
    v.Field("ragdollPuppet", ragdollPuppet);
    v.Field("ragdollRbs", ragdollRbs);
}

void AvatarPuppet::Awake() {
    // A list filled in the scene is kept; the search runs when there is none.
    if (ragdollRbs.empty()) LoadRagdollRbs();
}

void AvatarPuppet::LoadRagdollRbs() {
    ragdollRbs.clear();
    engine::PhysicsPuppet* p = ragdollPuppet.Get();
    if (!p) return;
    std::vector<engine::Rigidbody*> found;
    p->GetComponentsInChildren(found, true);
    // The search also returns a body on the puppet's own object. It is left out because it belongs
    // to the whole avatar, not to a limb.
    for (engine::Rigidbody* rb : found)
        if (&rb->gameObject() != &p->gameObject()) ragdollRbs.emplace_back(rb);
}

// The trigger collider goes off, so a dead avatar stops reacting to what it touches. Both
// colliders are disabled before the puppet becomes active, so the limbs do not start moving
// against the body they stood in.
void AvatarPuppet::SetDead() {
    if (auto* r = _avatarRenderer.Get()) r->SetDead();
    if (auto* c = checkCollider.Get()) c->SetEnabled(false);
    if (auto* c = bodyCollider.Get()) c->SetEnabled(false);
    if (auto* p = ragdollPuppet.Get()) {
        p->SetMode(engine::PhysicsPuppet::Mode::Active);
        p->SetState(engine::PhysicsPuppet::State::Dead);
    }
}

// Gives each limb the same impulse, unlike the knockback in AvatarCollision, which grows with
// height.
void AvatarPuppet::AddForceToRagdoll(const glm::vec3& force) {
    for (auto& ref : ragdollRbs)
        if (auto* rb = ref.Get()) rb->AddForce(force, engine::physics::ForceMode::Impulse);
}

// ---- collision ----

void AvatarCollision::Inject(engine::DiContainer& c) {
    _avatarStateController.Reset(c.TryResolve<AvatarStateController>());
}

// Kills the avatar on contact with an active ICollisionObject and, if knockback is set, throws it
// away from what it hit. The death has to come first: it makes the ragdoll active, and the
// impulses act on its limbs.
void AvatarCollision::OnTriggerEnter(engine::Component& otherCollider) {
    auto* controller = _avatarStateController.Get();
    if (!controller) return;
    // Only the other collider's own object counts: a deadly child does not make its parent deadly.
    for (const auto& c : otherCollider.gameObject().Components()) {
        // ICollisionObject is not a component type, so each component is tested for also
        // implementing it.
        auto* object = dynamic_cast<ICollisionObject*>(c.get());
        if (object && !c->IsDestroying() && object->IsActive()) {
            // Read before the state is overwritten, so a body that is already dead is not thrown
            // again by a second hit.
            const bool wasAlive = controller->AvatarState() != AvatarStateController::State::Death;
            controller->SetAvatarState(AvatarStateController::State::Death);
            if (wasAlive && knockback > 0.0f)
                if (auto* puppet = GetComponentInParent<AvatarPuppet>()) {
                    glm::vec3 away =
                        controller->transform().Position() - otherCollider.transform().Position();
                    // The push direction is kept level, so a hit from above or below does not
                    // drive the limbs into the floor or straight up.
                    away.y = 0.0f;
                    const float length = glm::length(away);
                    // When the two positions coincide seen from above there is no direction to
                    // normalise, and dividing by that length would give unusable numbers. The
                    // avatar's forward direction is used instead.
                    away = length > 1e-4f ? away / length : controller->transform().Forward();
                    // Harder the higher the limb: an even push slides the body standing, this one
                    // topples it.
                    const float feet = controller->transform().Position().y;
                    for (auto& ref : puppet->ragdollRbs)
                        if (auto* rb = ref.Get()) {
                            // Limbs at or below the avatar's position get height 0 and so no push.
                            const float height = std::max(0.0f, rb->transform().Position().y - feet);
                            // The height of 1.5 is where the full knockback applies. With a
                            // knockback of 3, a limb 1.5 up gets 3 sideways and 0.9 upwards, and
                            // one 0.5 up gets 1 and 0.3.
                            rb->AddForce((away + glm::vec3(0.0f, 0.3f, 0.0f)) * (knockback * height / 1.5f),
                                         engine::physics::ForceMode::Impulse);
                        }
                }
            // One active object is enough; going on would just set the same death again.
            return;
        }
    }
}

// ---- installer ----

void EliminationInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    // Restricted to AvatarsController, which receives the tags below it as a list and takes its
    // total from them.
    c.Bind<AvatarTag>().FromComponentsInChildren().WhenInjectedInto<AvatarsController>();
    c.Bind<AvatarsController>().FromComponentInParents();
    // Searched upwards, so an AvatarCollision on a child object with the trigger still reaches the
    // controller of its own avatar.
    c.Bind<AvatarStateController>().FromComponentInParents();
    c.Bind<AvatarAnimation>().FromComponentSibling();
    c.Bind<AvatarPuppet>().FromComponentSibling();
    c.Bind<engine::AnimationPlayer>().FromComponentSibling();
}

// Brings in the shared level and UI types as well, so a game needs this one call. The names must
// match those in the WF_COMPONENT lines of the classes.
void RegisterEliminationTypes() {
    engine::RegisterActorComponents();
    Tamsel::RegisterTemplateLevelTypes();
    engine::ComponentRegistry::Register<AvatarTag>("Tamsel_Elimination::AvatarTag");
    engine::ComponentRegistry::Register<FloorTag>("Tamsel_Elimination::FloorTag");
    engine::ComponentRegistry::Register<CollisionObject>("Tamsel_Elimination::CollisionObject");
    engine::ComponentRegistry::Register<AvatarStickmanRenderer>("Tamsel_Elimination::AvatarStickmanRenderer");
    engine::ComponentRegistry::Register<AvatarsController>("Tamsel_Elimination::AvatarsController");
    engine::ComponentRegistry::Register<AvatarStateController>("Tamsel_Elimination::AvatarStateController");
    engine::ComponentRegistry::Register<AvatarAnimation>("Tamsel_Elimination::AvatarAnimation");
    engine::ComponentRegistry::Register<AvatarPuppet>("Tamsel_Elimination::AvatarPuppet");
    engine::ComponentRegistry::Register<AvatarCollision>("Tamsel_Elimination::AvatarCollision");
    engine::ComponentRegistry::Register<EliminationInstaller>("Tamsel_Elimination::EliminationInstaller");
}

}  // namespace Tamsel_Elimination
