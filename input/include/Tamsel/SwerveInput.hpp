#pragma once
// Swerve input: while a finger is held, its sideways movement since the last frame shifts or
// turns an object. SwerveInput samples the pointer (a plain object the container ticks);
// SwerveInputMovement and SwerveInputRotate consume it while a level runs;
// SwerveInputInstaller (a scene component) binds SwerveInput.
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Tamsel/HapticsManager.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

/// The finger's movement since the previous frame, in reference pixels (1080-wide screen),
/// positive to the right and upwards, each axis zeroed by the dead zone.
class ISwerveInput {
  public:
    virtual ~ISwerveInput() = default;
    virtual glm::vec2 MoveFactor() const = 0;
};

class SwerveInput final : public ISwerveInput,
                          public engine::Injectable,
                          public engine::IInitializable,
                          public engine::ITickable,
                          public engine::IDisposable {
  public:
    glm::vec2 MoveFactor() const override { return -_moveFactor; }

    /// Dead zone, reference pixels: a per-axis movement not greater than this counts as zero.
    float slideTolerance = 0.0f;
    /// Called when a press begins / ends (optional).
    std::function<void()> slideStartEvent;
    std::function<void()> slideEndEvent;

    void Inject(engine::DiContainer& c) override { c.Call(this, &SwerveInput::Construct); }
    void Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager);
    void Initialize() override;
    void Tick() override;
    void Dispose() override;

    void StartTakingInput();
    /// Stops sampling. The move factor is cleared too: a drag cut short here would otherwise
    /// leave its last movement for every consumer to read until the next release.
    void StopTakingInput();
    bool CanTakeInput() const { return _canTakeInput; }

  private:
    glm::vec2 _moveFactor{0.0f};
    engine::SignalBus* _signalBus = nullptr;
    HapticsManager* _hapticsManager = nullptr;
    bool _canTakeInput = false;
    glm::vec3 _previousTouchPosition{0.0f};
    // A held pointer is measured only after its press was seen while sampling; otherwise the
    // previous position is stale (or zero) and the first frame would read as a huge jump.
    bool _pressSeen = false;
};

/// Shifts `target` along its local x axis by the swerve movement, within +-moveMax.
class SwerveInputMovement : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::SwerveInputMovement")
    engine::Ref<engine::Transform> target;
    float slideSensitivity = 0.5f;
    /// Bound on the target's local x position, world units.
    float moveMax = 2.0f;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    void LevelStart();
    void LevelFail();
    void LevelComplete();
    bool CanMove() const { return _canMove; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    ISwerveInput* _swerveInput = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    bool _canMove = false;
};

/// Turns `target` about its local y axis by the swerve movement (degrees), without bound.
class SwerveInputRotate : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::SwerveInputRotate")
    engine::Ref<engine::Transform> target;
    float slideSensitivity = 0.5f;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    void LevelStart();
    void LevelFail();
    void LevelComplete();
    bool CanMove() const { return _canMove; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    ISwerveInput* _swerveInput = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    bool _canMove = false;
};

}  // namespace Tamsel

/// Binds SwerveInput to ISwerveInput and itself, one instance driven by the container.
class SwerveInputInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("SwerveInputInstaller")
    void InstallBindings() override;
};
