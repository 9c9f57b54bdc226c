#pragma once
// The animator as a state machine of designer data: parameters (bool, float, int, trigger),
// states, and transitions between them on parameter conditions. No clips are played: a
// state is a name and a length, and other components (the camera state machine, models)
// listen to state changes.
//
// Evaluation runs once per frame in LateUpdate (after Update, routines and tweens, so a
// SetBool made during the frame is seen that same frame): transitions from "any state" are
// checked first, then those of the current state, in their listed order; the first whose
// conditions all hold (and whose exit time has passed, when it has one) is taken. At most
// one transition is taken per frame. When the first "any state" transition that holds leads
// to the current state, nothing changes that frame: with two flags raised, the earlier rule
// keeps the state instead of the machine flipping between both every frame. A trigger stays set until a
// transition that tests it is taken (or ResetTrigger).
//
// Every enable starts again from the default state (parameters keep their values).
// Entering a state (the default state on enable, a transition, or Play) calls every
// state-entered listener with the animator and the new state's name, and records a trace
// line ("animator", "state_entered", {"object", "state"}).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

enum class AnimatorParameterType { Bool, Float, Int, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultValue = 0.0f;  // bools and triggers: non-zero is true
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    std::string to;  // target state name
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;  // fraction of the state's length that must have passed
    float duration = 0.0f;  // blend seconds for whoever blends (the state changes at once)
};

struct AnimatorState {
    std::string name;
    float length = 1.0f;  // seconds of the state's notional clip
    float speed = 1.0f;
    bool loop = true;
    std::vector<AnimatorTransition> transitions;
};

/// Designer-data JSON forms (the scene file format of docs/render.md); from_json throws with the bad member
/// named.
void to_json(nlohmann::json& j, const AnimatorParameter& p);
void from_json(const nlohmann::json& j, AnimatorParameter& p);
void to_json(nlohmann::json& j, const AnimatorCondition& c);
void from_json(const nlohmann::json& j, AnimatorCondition& c);
void to_json(nlohmann::json& j, const AnimatorTransition& t);
void from_json(const nlohmann::json& j, AnimatorTransition& t);
void to_json(nlohmann::json& j, const AnimatorState& s);
void from_json(const nlohmann::json& j, AnimatorState& s);

class Animator : public Component {
    // What every LateUpdate reads, declared first so it shares the component's first cache
    // lines with the designer lists' sizes (thousands of stateless animators in a level).
    std::vector<float> values_;
    int current_ = -1;
    float stateTime_ = 0.0f;
    bool built_ = false;

  public:
    WF_COMPONENT("Engine::Animator")

    // ---- designer data ----
    std::vector<AnimatorParameter> parameters;
    /// Read when the animator is enabled or validated: an animator with no states skips
    /// its LateUpdate, so states given later by code take effect from its next enable.
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;
    std::string defaultState;  // empty: the first state
    float speed = 1.0f;

    /// Designer fields: parameters, states, anyStateTransitions, defaultState, speed.
    void Fields(FieldVisitor& v) override;

    // ---- parameters; an unknown name logs a warning naming the object and does nothing ----
    /// Sets a bool parameter.
    void SetBool(std::string_view name, bool value);
    /// A bool parameter (false when unknown).
    bool GetBool(std::string_view name) const;
    /// Sets a float parameter.
    void SetFloat(std::string_view name, float value);
    /// A float parameter (0 when unknown).
    float GetFloat(std::string_view name) const;
    /// Sets an int parameter.
    void SetInteger(std::string_view name, int value);
    /// An int parameter (0 when unknown).
    int GetInteger(std::string_view name) const;
    /// Raises a trigger until a transition testing it is taken.
    void SetTrigger(std::string_view name);
    /// Lowers a trigger.
    void ResetTrigger(std::string_view name);
    /// True when the animator has a parameter of that name.
    bool HasParameter(std::string_view name) const;

    // ---- states ----
    /// Jumps to a state at once, from its start; an unknown name logs a warning and does nothing.
    void Play(std::string_view state);
    /// The current state's name (empty before the animator was first enabled).
    const std::string& CurrentStateName() const;
    /// True when the current state has this name.
    bool IsInState(std::string_view state) const { return CurrentStateName() == state; }
    /// Seconds spent in the current state (scaled by speeds).
    float StateTime() const { return stateTime_; }
    /// Fraction of the current state's length played (may pass 1).
    float NormalizedTime() const;
    /// Blend seconds of the last transition taken (0 after Play or the default state).
    float LastTransitionDuration() const { return lastDuration_; }
    /// Evaluates transitions now, as the frame loop does each frame (tests, tools).
    void Evaluate(float deltaSeconds);

    // ---- listeners ----
    using StateListener = std::function<void(Animator&, std::string_view state)>;
    /// Adds a state-entered listener; returns an id for RemoveStateListener.
    int AddStateListener(StateListener listener);
    /// Adds a listener owned by a component: it is skipped and dropped once the owner is destroyed,
    /// so a listener that outlives its owner is never called.
    int AddStateListener(Component& owner, StateListener listener);
    /// Removes a listener by the id AddStateListener returned (unknown ids are ignored).
    void RemoveStateListener(int id);

  protected:
    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;
    void OnValidate() override;

  private:
    int ParamIndex(std::string_view name) const;
    int StateIndex(std::string_view name) const;
    int Checked(std::string_view name, AnimatorParameterType type, const char* op) const;
    void Build();
    void SkipIfStateless();
    void EnterDefault();
    bool ConditionsHold(const AnimatorTransition& t) const;
    bool TryTransitions(const std::vector<AnimatorTransition>& list, bool fromAny);
    void Enter(int state, float transitionDuration);

    float lastDuration_ = 0.0f;
    struct Listener {
        int id;
        StateListener fn;
        bool owned = false;
        Ref<Component> owner;
    };
    std::vector<Listener> listeners_;
    int nextListener_ = 1;
};

}  // namespace engine

WF_ENUM_NAMES(engine::AnimatorParameterType, {"Bool", engine::AnimatorParameterType::Bool},
              {"Float", engine::AnimatorParameterType::Float}, {"Int", engine::AnimatorParameterType::Int},
              {"Trigger", engine::AnimatorParameterType::Trigger});
WF_ENUM_NAMES(engine::ConditionMode, {"If", engine::ConditionMode::If},
              {"IfNot", engine::ConditionMode::IfNot}, {"Greater", engine::ConditionMode::Greater},
              {"Less", engine::ConditionMode::Less}, {"Equals", engine::ConditionMode::Equals},
              {"NotEqual", engine::ConditionMode::NotEqual});
