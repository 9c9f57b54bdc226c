#pragma once
// Pull and release: the press point is the anchor; while the finger is held, the vector from
// the finger back to the anchor is the pull; the release ends it. Consumers read MoveFactor or
// the three callbacks; the gesture hint follows the finger through GameGestureSignal. The
// first press can also start the level (see PullReleaseInputInstaller::startsLevel).
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class HapticsManager;

class PullReleaseInput final : public engine::Injectable,
                               public engine::IInitializable,
                               public engine::ITickable,
                               public engine::IDisposable {
  public:
    /// Binding identifier of the start-the-level switch.
    static constexpr const char* kStartsLevelId = "StartsLevel";

    /// The finger's displacement from the anchor, reference pixels (1080-wide screen).
    glm::vec2 MoveFactor() const { return -_moveFactor; }

    /// Called at a press with the pointer position (screen pixels).
    std::function<void(glm::vec2)> PullStartEvent;
    /// Called while pulling with the pointer position (screen pixels) and the pull
    /// (anchor minus pointer, reference pixels).
    std::function<void(glm::vec2, glm::vec2)> PullingEvent;
    /// Called at release with the pointer position (screen pixels).
    std::function<void(glm::vec2)> ReleaseEvent;

    void Inject(engine::DiContainer& c) override;
    void Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager);
    void Initialize() override;
    void Tick() override;
    void Dispose() override;
    void StartTakingInput();
    void StopTakingInput();

    bool CanTakeInput() const { return _canTakeInput; }
    bool LevelStarted() const { return _levelStarted; }
    /// Smallest pull that is reported, reference pixels.
    float MinDistance() const { return _minDistance; }

  private:
    void Gesture(GestureType type, glm::vec2 pointer);

    float _minDistance = 1.0f;
    glm::vec2 _moveFactor{0.0f};
    engine::SignalBus* _signalBus = nullptr;
    HapticsManager* _hapticsManager = nullptr;
    bool _canTakeInput = false;
    glm::vec3 _previousTouchPosition{0.0f};
    bool _levelStarted = false;
    bool _startsLevel = true;
    // A pull is measured only from an anchor set by a press seen while sampling.
    bool _anchored = false;
};

}  // namespace Tamsel

/// Binds PullReleaseInput (one instance driven by the container) with its smallest pull.
class PullReleaseInputInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("PullReleaseInputInstaller")
    /// Smallest pull that is reported, reference pixels.
    float minDistance = 1.0f;
    /// The first press fires LevelStartSignal when no level has started yet. Leave it on in a
    /// scene whose levels nothing else starts; switch it off in a scene with a level manager,
    /// which starts the level on that same press (or the level would start twice).
    bool startsLevel = true;

    void Fields(engine::FieldVisitor& v) override {
        v.Field("minDistance", minDistance);
        v.Field("startsLevel", startsLevel);
    }
    void InstallBindings() override;
};
