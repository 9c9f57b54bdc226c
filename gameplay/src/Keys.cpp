/*
 * Covers what the player picks up: keys, the doors they open, and gems. A Key in the level flies
 * to a moving target and calls back on arrival; KeysHolder then adds a separate copy made from
 * keyTopTemplate to the row it displays. That row rests on three values which must change
 * together: the list, the x of the next key and the x of the root. Gems skip all this:
 * PlayerSensor counts and destroys them on contact, and GemGenerator only works out positions for
 * them.
 */
#include "Wispfall/Keys.hpp"

#include <stdexcept>
#include <vector>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/math.hpp"
#include "engine/physics/components.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Wispfall {

using namespace Tamsel;

// ---- Key -------------------------------------------------------------------------------------

void Key::MoveToMovingTarget(engine::Transform* target, std::function<void()> onReached) {
    // A key is taken once. It stays in the scene at scale 0 where its flight ended, so its
    // trigger is switched off: a beam passing it again (or growing and shrinking over it)
    // would otherwise add a second key that nothing ever uses up.
    if (_taken) return;
    _taken = true;
    std::vector<engine::Collider*> colliders;
    gameObject().GetComponents(colliders);
    for (engine::Collider* c : colliders) c->SetEnabled(false);
    engine::Transform& t = transform();
    _captureSequence = engine::Tweens::CreateSequence();
    // The key pops to 1.2 in 0.1 s and is gone at 0.3 s. The flight runs on its own clock, so a
    // distant key arrives after it has become invisible.
    _captureSequence.Insert(0.0f, engine::DoScale(t, 1.2f, 0.1f));
    _captureSequence.Insert(0.1f, engine::DoScale(t, 0.0f, 0.2f));
    engine::LinkTo(_captureSequence, *this);
    StartRoutine(Fly(engine::Ref<engine::Transform>(target), std::move(onReached)));
}

// Moves nothing and reports arrival at once, within the call.
void Key::MoveToTarget(const std::function<void()>& onReached) {
    if (onReached) onReached();
}

engine::Routine Key::Fly(engine::Ref<engine::Transform> target, std::function<void()> onReached) {
    for (;;) {
        engine::Transform* to = target.Get();
        if (!to) co_return;  // the target went away: nowhere to arrive
        const glm::vec3 d = to->Position() - transform().Position();
        // Compares squared lengths, so arrival means within 1 unit. An offset of (0.5, 0, 0.5)
        // gives 0.5 and counts as there; a key that starts this close does not move at all.
        if (glm::dot(d, d) <= 1.0f) break;
        transform().SetPosition(engine::Mathf::MoveTowards(transform().Position(), to->Position(),
                                                           moveSpeed * engine::Time::DeltaTime()));
        co_await engine::NextFrame{};
    }
    if (onReached) onReached();
}

// ---- KeysHolder ------------------------------------------------------------------------------

void KeysHolder::Fields(engine::FieldVisitor& v) {
    v.Field("keysRoot", keysRoot);
    v.Field("keyTopTemplate", keyTopTemplate);
    v.Field("keysSeparation", keysSeparation);
}

void KeysHolder::Inject(engine::DiContainer& c) {
    _signalBus = c.TryResolve<engine::SignalBus>();
}

void KeysHolder::ReportCount() {
    if (!_signalBus) return;
    KeysUpdateSignal s;
    s.Count = static_cast<int>(_keysOnTop.size());
    _signalBus->Fire(s);
}

// The root moves half a step back per key to keep the row centred. With offsets starting at 0 and
// a separation of 1, the first key sits at x 0 with the root at 0; the second sits at 1 with the
// root moving to -0.5, which puts the pair at -0.5 and 0.5.
void KeysHolder::AddKey() {
    engine::Transform* root = keysRoot.Get();
    engine::GameObject* copy = keyTopTemplate.Valid() ? engine::Instantiate(keyTopTemplate, root) : nullptr;
    // An entry is added even when no copy or no Key component exists, so the count of carried keys
    // does not depend on the visuals.
    _keysOnTop.emplace_back(copy ? copy->GetComponent<Key>() : nullptr);
    if (copy) {
        glm::vec3 p = copy->transform().LocalPosition();
        p.x = _lastLocalX;
        copy->transform().SetLocalPosition(p);
    }
    _lastLocalX += keysSeparation;
    if (root) engine::DoLocalMoveX(*root, _lastLocalXParent, 0.5f);
    _lastLocalXParent -= keysSeparation / 2.0f;
    ReportCount();
}

// Needs a carried key: callers ask HasKey first, as FlashDetector does. The last key added goes
// first, and both offsets step back by what AddKey had moved them.
void KeysHolder::RemoveKey() {
    if (_keysOnTop.empty()) throw std::out_of_range("KeysHolder::RemoveKey: no key is carried");
    // May be null for a key that never had a visual; it still counts as one key and is removed
    // like the others.
    Key* last = _keysOnTop.back().Get();
    _keysOnTop.pop_back();
    if (last) engine::Destroy(&last->gameObject());
    _lastLocalX -= keysSeparation;
    _lastLocalXParent += keysSeparation / 2.0f;
    if (engine::Transform* root = keysRoot.Get()) engine::DoLocalMoveX(*root, _lastLocalXParent, 0.5f);
    ReportCount();
}

// ---- LockedDoor ------------------------------------------------------------------------------

void LockedDoor::Fields(engine::FieldVisitor& v) {
    v.Field("door", door);
    v.Field("lockMesh", lockMesh);
    v.Field("brokenLockMesh", brokenLockMesh);
}

void LockedDoor::Unlock(Key* key) {
    if (!_locked) return;
    // Cleared before anything else, so a second call neither destroys another key nor leaves
    // another broken lock.
    _locked = false;
    if (key) engine::Destroy(&key->gameObject());
    if (engine::Transform* lock = lockMesh.Get()) {
        lock->gameObject().SetActive(false);
        // The broken lock takes the position and rotation of the lock just hidden, so without a
        // lockMesh it does not appear.
        if (brokenLockMesh.Valid()) engine::Instantiate(brokenLockMesh, lock->Position(), lock->Rotation());
    }
    if (engine::Transform* leaf = door.Get())
        engine::DoLocalRotate(*leaf, glm::vec3(0.0f, 90.0f, 0.0f), 0.5f);
}

// ---- Gems ------------------------------------------------------------------------------------

void GemsController::Inject(engine::DiContainer& c) {
    _gameConfig = &c.Resolve<GameConfig>();
}

void GemsController::Awake() {
    std::vector<CurrencyTag*> found;
    GetComponentsInChildren(found, false);
    _currencyTags.clear();
    for (CurrencyTag* tag : found) _currencyTags.emplace_back(tag);
    // With no config the gems stay visible.
    const bool show = _gameConfig ? _gameConfig->gameSettings.useGems : true;
    for (CurrencyTag* tag : found) tag->gameObject().SetActive(show);
}

void PlayerSensor::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _storageManager = &c.Resolve<StorageManager>();
}

void PlayerSensor::OnTriggerEnter(engine::Component& other) {
    engine::GameObject& gem = other.gameObject();
    // The tag alone is not enough, since keys are tagged "Collectible" too; CurrencyTag tells the
    // gems apart.
    if (!gem.CompareTag("Collectible") || !gem.GetComponent<CurrencyTag>()) return;
    // Several colliders of the player may meet the same gem in one step: a gem already being
    // destroyed has been counted.
    if (gem.IsDestroying()) return;
    if (_storageManager) _storageManager->SetCurrency(_storageManager->Currency() + 1);
    if (_signalBus) {
        CurrencyAddPopupSignal popup;
        popup.CurrencyValue = 1;
        popup.WorldPosition = gem.transform().Position();
        _signalBus->Fire(popup);
    }
    // Comes last because the popup still reads the gem's position.
    engine::Destroy(&gem);
}

void GemGenerator::Fields(engine::FieldVisitor& v) {
    v.Field("numCurrency", numCurrency);
    v.Field("zSpread", zSpread);
    v.Field("xSpreadFactor", xSpreadFactor);
    v.Field("endClip", endClip);
    v.Field("frontClip", frontClip);
    v.Field("mirror", mirror);
    v.Field("separation", separation);
    v.Field("curve", curve);
    v.Field("currencyTemplate", currencyTemplate);
}

// numCurrency counts steps, so a side has one point more. With numCurrency 4 and zSpread 8 there
// are 5 points, at z 0, 2, 4, 6 and 8, and the curve is read at 0, 0.25, 0.5, 0.75 and 1.
void GemGenerator::InitWithDefault() {
    const int n = numCurrency;
    // A negative count gives an empty list; zero gives a single point per side, left at the world
    // origin by the early return below.
    const std::size_t side = n >= 0 ? static_cast<std::size_t>(n) + 1 : 0;
    _points.assign(mirror ? 2 * side : side, glm::vec3(0.0f));
    if (n <= 0) return;  // a side needs at least one step to spread over
    const float dz = zSpread / static_cast<float>(n);
    const float dt = 1.0f / static_cast<float>(n);
    const glm::vec3 origin = transform().Position();
    float t = 0.0f, z = 0.0f;
    for (std::size_t i = 0; i < side; ++i, t += dt, z += dz) {
        const float x = curve.Evaluate(t) * xSpreadFactor;
        // The separation applies only when there is a second side to keep away from.
        _points[i] =
            origin + glm::vec3(x, 0.0f, z) + (mirror ? glm::vec3(separation, 0.0f, 0.0f) : glm::vec3(0.0f));
    }
    if (!mirror) return;
    t = 0.0f;
    z = 0.0f;
    for (std::size_t j = 0; j < side; ++j, t += dt, z += dz) {
        const float x = -(curve.Evaluate(t) * xSpreadFactor);
        // The mirrored side fills the second half of the list, so point j pairs with point side +
        // j. With a curve offset of 1 and a separation of 2, the two lie at x +3 and -3 from the
        // origin.
        _points[side + j] = origin + glm::vec3(x, 0.0f, z) - glm::vec3(separation, 0.0f, 0.0f);
    }
}

}  // namespace Wispfall
