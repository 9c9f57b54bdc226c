#pragma once
// What the input lab shows in the run trace beside the schemes' signals and haptics: the
// objects the schemes move. InputLabTracer writes its object's world position and yaw as a
// "position" line whenever they changed since the last frame (and once on its first frame).
// InputLabKeys ends the level from the keyboard (C completes, F fails), a test aid like the
// level manager's keys, so scripts can show what the schemes do once a level is over.
#include <glm/vec3.hpp>

#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class InputLabTracer : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::InputLabTracer")

  protected:
    void Start() override { Record(); }
    void LateUpdate() override;

  private:
    void Record();

    glm::vec3 _position{0.0f};
    float _yaw = 0.0f;
};

class InputLabKeys : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::InputLabKeys")
    void Inject(engine::DiContainer& c) override;

  protected:
    void Update() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
};

}  // namespace Tamsel
