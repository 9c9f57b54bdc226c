#pragma once
// A camera state machine: states that each select a virtual camera, chosen by bool parameters.
//
// It is the small, camera-only form of an animator state machine: bool parameters, states, and
// for each state the conditions (parameter == value) under which it is entered. After every
// SetBool, and every frame, the first state in list order whose conditions all hold becomes the
// active state (a state with no conditions always holds, so put the fallback, e.g. "Normal",
// last); list order plays the part of an animator's transition order. Play(name) jumps to a
// state at once; the parameters take over again at the next evaluation, as an animator's
// transitions out of the played state would.
//
// The active state raises its virtual camera's priority one above the highest priority of the
// other cameras of the machine; the others get their designer priorities back. The brain then
// shows (blends to) the raised camera.
//
// When the general animator drives cameras, this component can become a thin adapter that
// reads the animator's current state and applies the same priorities; the names ("Normal",
// "Boost", "Win", "Lose") stay designer data either way.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cameras/virtual_camera.hpp"

namespace engine {

/// One condition of a state: the bool parameter must have this value.
struct CameraStateCondition {
    std::string parameter;
    bool value = true;
};

/// A state of the machine: its name, its camera and when it is entered.
struct CameraMachineState {
    std::string name;
    Ref<VirtualCamera> camera;
    std::vector<CameraStateCondition> conditions;
};

/// A declared bool parameter with its starting value.
struct CameraStateParameter {
    std::string name;
    bool value = false;
};

class CameraStateMachine : public Component {
  public:
    WF_COMPONENT("Engine::CameraStateMachine")

    // ---- designer fields ----
    std::vector<CameraStateParameter> parameters;  // parameters named only in conditions start false
    std::vector<CameraMachineState> states;

    void Fields(FieldVisitor& v) override;

    /// Sets a bool parameter and re-evaluates the states; an unknown name logs a warning and changes nothing.
    void SetBool(std::string_view name, bool value);
    /// A bool parameter's value (false when unknown).
    bool GetBool(std::string_view name) const;
    /// True when the machine knows the parameter.
    bool HasParameter(std::string_view name) const;
    /// Jumps to a state at once; false (with a warning) when there is no such state.
    bool Play(std::string_view stateName);
    /// The active state's name (empty before the first evaluation or with no matching state).
    const std::string& ActiveState() const;
    /// The active state's camera, or null.
    VirtualCamera* ActiveCamera() const;

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    void Init();
    int Evaluate() const;
    void Activate(int index);
    bool* FindValue(std::string_view name);
    const bool* FindValue(std::string_view name) const;

    std::vector<std::pair<std::string, bool>> values_;
    std::vector<int> basePriorities_;  // designer priority per state camera, read at Awake
    int active_ = -1;
    bool initialised_ = false;
};

}  // namespace engine
