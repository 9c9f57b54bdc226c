#pragma once
// The capture trigger on the source, the roster of the level's ghosts and the final gate.
#include <vector>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
class Collider;
class MeshRenderer;
class ParticleSystem;
}  // namespace engine
namespace Tamsel {
class StorageManager;
}

namespace Wispfall {

class Ghost;
class SourceControl;
class KeysHolder;

/// The capture trigger: captures ghosts, opens locks with a held key, picks keys up.
class FlashDetector : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::FlashDetector")
    void Inject(engine::DiContainer& c) override;
    void OnTriggerEnter(engine::Component& other) override;

  private:
    engine::Ref<SourceControl> _sourceControl;
    engine::Ref<KeysHolder> _keysHolder;
    engine::SignalBus* _signalBus = nullptr;
};

/// The roster of the level's ghosts; counts captures in the progress store.
class GhostsControl : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::GhostsControl")
    void Inject(engine::DiContainer& c) override;
    void OnGhostCaptured(const Tamsel::GameSignals::GhostCaptureCompleteSignal& signal);
    /// Ghosts not yet captured (entries read null once their ghost is destroyed).
    const std::vector<engine::Ref<Ghost>>& Ghosts() const { return _ghosts; }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    std::vector<engine::Ref<Ghost>> _ghosts;
    engine::SignalBus* _signalBus = nullptr;
    Tamsel::StorageManager* _storageManager = nullptr;
};

/// The final gate: solid until every ghost is captured, then lit and passable.
class FinalControl : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::FinalControl")
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Color activeColor{0.2f, 1.0f, 0.4f, 1.0f};
    engine::Ref<engine::ParticleSystem> arrowPs;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    void OnAllCaptured();
    /// True once the gate has opened.
    bool Open() const { return _open; }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<engine::Collider> _collider;
    engine::SignalBus* _signalBus = nullptr;
    bool _open = false;
};

}  // namespace Wispfall
