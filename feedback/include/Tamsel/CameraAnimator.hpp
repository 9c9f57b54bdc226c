#pragma once
// The camera's framings at the level's start and end. CameraAnimator drives the camera state
// machine ("Normal" at the start, the bool parameters "Win" and "Lose" at the end);
// CameraTarget stops its virtual camera following once the level is failed, so the view stays
// where it was.
#include "engine/cameras/camera_state_machine.hpp"
#include "engine/cameras/virtual_camera.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class CameraAnimator : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::CameraAnimator")

    // ---- designer fields ----
    engine::Ref<engine::CameraStateMachine> cameraAnimator;  // empty: the one on this object

    void Fields(engine::FieldVisitor& v) override;
    /// Takes the signal bus.
    void Inject(engine::DiContainer& c) override;

  protected:
    void OnValidate() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LevelStart();
    void LevelFail();
    void LevelComplete();

    engine::SignalBus* _signalBus = nullptr;
};

class CameraTarget : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::CameraTarget")

    // ---- designer fields ----
    engine::Ref<engine::VirtualCamera> virtualCamera;

    void Fields(engine::FieldVisitor& v) override;
    /// Takes the signal bus.
    void Inject(engine::DiContainer& c) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LevelStart();
    void LevelFail();
    void LevelComplete();

    engine::SignalBus* _signalBus = nullptr;
};

}  // namespace Tamsel
