/*
 * Carries the flash's trigger contacts through to the opening of the level's end. FlashDetector
 * starts a ghost's capture or a key pick-up; when the ghost's own sequence has finished it fires
 * GhostCaptureCompleteSignal, on which GhostsControl strikes that ghost off its list. The capture
 * that leaves the list empty makes it fire AllGhostsCapturedSignal, and FinalControl answers by
 * turning its solid collider into a trigger. GhostsControl and FinalControl share nothing but the
 * signal bus, and both subscribe in OnEnable only if the bus is already there, so Inject has to
 * run first.
 */
#include "Wispfall/Capture.hpp"

#include <algorithm>

#include "Tamsel/StorageManager.hpp"
#include "Wispfall/Ghost.hpp"
#include "Wispfall/Keys.hpp"
#include "Wispfall/SourceControl.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render_tweens.hpp"
#include "engine/render/renderer.hpp"
#include "engine/signal_bus.hpp"

namespace Wispfall {

using namespace Tamsel;

// ---- FlashDetector ---------------------------------------------------------------------------

void FlashDetector::Inject(engine::DiContainer& c) {
    // All three are optional here, so OnTriggerEnter has to cope with a null source and a null
    // holder.
    _sourceControl.Reset(c.TryResolve<SourceControl>());
    _keysHolder.Reset(c.TryResolve<KeysHolder>());
    _signalBus = c.TryResolve<engine::SignalBus>();
}

void FlashDetector::OnTriggerEnter(engine::Component& other) {
    engine::GameObject& o = other.gameObject();
    if (o.CompareTag("Enemy")) {
        if (Ghost* ghost = o.GetComponent<Ghost>()) ghost->Capture({});
        return;
    }
    if (!o.CompareTag("Collectible")) return;
    KeysHolder* keys = _keysHolder.Get();
    ILock* lock = o.GetComponent<ILock>();
    Key* key = o.GetComponent<Key>();
    // A key pick-up swaps a held key for the arriving one, so the row never grows past one;
    // other collectibles without a lock (gems) leave the held keys alone.
    if (((!lock && key) || (lock && lock->Locked())) && keys && keys->HasKey()) {
        // A locked door costs one held key. The holder destroys that key itself, which is why
        // Unlock gets null: the door has no key object left to remove.
        keys->RemoveKey();
        if (lock) lock->Unlock(nullptr);
    }
    if (key) {
        SourceControl* source = _sourceControl.Get();
        // The flight lasts several frames, so the callback keeps a Ref and looks the holder up
        // again on arrival; a holder destroyed meanwhile is skipped.
        engine::Ref<KeysHolder> holder(keys);
        key->MoveToMovingTarget(source ? &source->transform() : nullptr, [holder] {
            if (KeysHolder* h = holder.Get()) h->AddKey();
        });
    }
}

// ---- GhostsControl ---------------------------------------------------------------------------

void GhostsControl::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _storageManager = &c.Resolve<StorageManager>();
}

void GhostsControl::Start() {
    std::vector<Ghost*> found;
    GetComponentsInChildren(found, false);
    _ghosts.clear();
    _ghosts.reserve(found.size());
    for (Ghost* g : found) _ghosts.emplace_back(g);
    // The total is taken before captures shrink _ghosts; OnGhostCaptured later reads it back as
    // CapturedGhosts.
    if (_storageManager) _storageManager->SetTotalEntities(static_cast<int>(_ghosts.size()));
}

void GhostsControl::OnEnable() {
    if (_signalBus)
        _signalBus->Subscribe<GameSignals::GhostCaptureCompleteSignal, &GhostsControl::OnGhostCaptured>(this);
}

void GhostsControl::OnDisable() {
    if (_signalBus)
        _signalBus->Unsubscribe<GameSignals::GhostCaptureCompleteSignal, &GhostsControl::OnGhostCaptured>(
            this);
}

void GhostsControl::OnGhostCaptured(const GameSignals::GhostCaptureCompleteSignal& signal) {
    auto it = std::find_if(_ghosts.begin(), _ghosts.end(), [&](const engine::Ref<Ghost>& g) {
        // The second test keeps a signal without a ghost from matching an entry that reads null
        // because its ghost is gone.
        return g.Get() == signal.Ghost && signal.Ghost;
    });
    if (it != _ghosts.end()) _ghosts.erase(it);
    if (!_storageManager) return;
    _storageManager->SetCurrentEntity(_storageManager->CurrentEntity() + 1);
    // With three ghosts, the first two captures leave entries in the list and only raise the
    // count; the third empties it and fires with CapturedGhosts at 3.
    if (_ghosts.empty() && _signalBus) {
        GameSignals::AllGhostsCapturedSignal all;
        all.CapturedGhosts = _storageManager->TotalEntities();
        all.LastGhost = signal.Ghost;
        _signalBus->Fire(all);
    }
}

// ---- FinalControl ----------------------------------------------------------------------------

void FinalControl::Fields(engine::FieldVisitor& v) {
    v.Field("meshRenderer", meshRenderer);
    v.Field("activeColor", activeColor);
    v.Field("arrowPs", arrowPs);
}

void FinalControl::Inject(engine::DiContainer& c) {
    _collider.Reset(&c.Resolve<engine::Collider>());
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void FinalControl::Start() {
    if (auto* ps = arrowPs.Get()) ps->Stop();
    if (auto* col = _collider.Get()) col->SetIsTrigger(false);
}

void FinalControl::OnEnable() {
    if (_signalBus)
        _signalBus->Subscribe<GameSignals::AllGhostsCapturedSignal, &FinalControl::OnAllCaptured>(this);
}

void FinalControl::OnDisable() {
    if (_signalBus)
        _signalBus->Unsubscribe<GameSignals::AllGhostsCapturedSignal, &FinalControl::OnAllCaptured>(this);
}

// Each part is checked by itself, so a finish without a renderer or arrow particles still gets its
// trigger.
void FinalControl::OnAllCaptured() {
    _open = true;
    if (auto* r = meshRenderer.Get()) engine::DoColor(*r, activeColor, 0.8f);
    if (auto* ps = arrowPs.Get()) ps->Play();
    if (auto* col = _collider.Get()) col->SetIsTrigger(true);
}

}  // namespace Wispfall
