/*
 * Runs a state machine described by data and tells listeners which state it is in; the code here
 * blends nothing and poses nothing. The JSON functions read and write parameters, conditions,
 * transitions and states, and refuse misspelt members. Build copies the parameter defaults into
 * values_, a list parallel to parameters that the setters write and the conditions test.
 * LateUpdate passes the frame time to Evaluate, which advances the state's clock, tries the "any
 * state" transitions and then the current state's own. Enabling, Play and transitions all change
 * state through Enter, which resets the clock and calls the listeners.
 */
#include "engine/render/animator.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/console.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace engine {

namespace {
// Looks the value up in the enum's name list; a value without a name comes out as its number, so a
// message can still show it.
template <class E>
std::string EnumText(E value) {
    for (const auto& [n, e] : EnumNames<E>::List())
        if (e == value) return std::string(n);
    return std::to_string(static_cast<int>(value));
}

// Takes names only, spelt exactly as listed. A number or an unknown name throws, and the message
// lists the accepted names.
template <class E>
E EnumFrom(const nlohmann::json& j, const char* what) {
    if (j.is_string())
        for (const auto& [n, e] : EnumNames<E>::List())
            if (n == j.get<std::string>()) return e;
    std::string known;
    // The conditional is bracketed so that the separator is chosen first and the name is appended
    // in both cases: "A", then "A, B".
    for (const auto& [n, e] : EnumNames<E>::List()) known += (known.empty() ? "" : ", ") + std::string(n);
    throw std::runtime_error(std::string(what) + ": unknown value " + j.dump() + " (known: " + known + ")");
}

// Throws on a member outside the list, so a typing mistake such as "treshold" stops the load
// instead of silently leaving a default in place.
void OnlyKnown(const nlohmann::json& j, std::initializer_list<const char*> known, const char* what) {
    if (!j.is_object()) throw std::runtime_error(std::string(what) + ": expected an object, got " + j.dump());
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) {
            std::string list;
            for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            throw std::runtime_error(std::string(what) + ": unknown member \"" + it.key() +
                                     "\" (known: " + list + ")");
        }
    }
}

// For required members: a missing one and one of the wrong type give the same error.
std::string Str(const nlohmann::json& j, const char* key, const char* what) {
    if (!j.contains(key) || !j[key].is_string())
        throw std::runtime_error(std::string(what) + ": \"" + key + "\" must be a string");
    return j[key].get<std::string>();
}

// For optional members: only a missing key gives the fallback. A key that is present with null or
// text throws.
float Num(const nlohmann::json& j, const char* key, float fallback, const char* what) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_number())
        throw std::runtime_error(std::string(what) + ": \"" + key + "\" must be a number");
    return j[key].get<float>();
}
}  // namespace

void to_json(nlohmann::json& j, const AnimatorParameter& p) {
    j = {{"name", p.name}, {"type", EnumText(p.type)}, {"default", p.defaultValue}};
}
// A missing type means Bool and a missing default means 0.
void from_json(const nlohmann::json& j, AnimatorParameter& p) {
    OnlyKnown(j, {"name", "type", "default"}, "parameter");
    p.name = Str(j, "name", "parameter");
    p.type = j.contains("type") ? EnumFrom<AnimatorParameterType>(j["type"], "parameter type")
                                : AnimatorParameterType::Bool;
    // Values are held as floats whatever the type, so true and false are taken as 1 and 0. to_json
    // writes the number, which the other branch reads back.
    if (j.contains("default") && j["default"].is_boolean())
        p.defaultValue = j["default"].get<bool>() ? 1.0f : 0.0f;
    else
        p.defaultValue = Num(j, "default", 0.0f, "parameter");
}

void to_json(nlohmann::json& j, const AnimatorCondition& c) {
    j = {{"parameter", c.parameter}, {"mode", EnumText(c.mode)}, {"threshold", c.threshold}};
}
// Only "parameter" is required. Without a mode the condition is If, which ignores the threshold.
void from_json(const nlohmann::json& j, AnimatorCondition& c) {
    OnlyKnown(j, {"parameter", "mode", "threshold"}, "condition");
    c.parameter = Str(j, "parameter", "condition");
    c.mode = j.contains("mode") ? EnumFrom<ConditionMode>(j["mode"], "condition mode") : ConditionMode::If;
    c.threshold = Num(j, "threshold", 0.0f, "condition");
}

void to_json(nlohmann::json& j, const AnimatorTransition& t) {
    j = {{"to", t.to},
         {"conditions", t.conditions},
         {"hasExitTime", t.hasExitTime},
         {"exitTime", t.exitTime},
         {"duration", t.duration}};
}
// Only the shape is checked here. Whether the target state exists can't be known until the whole
// animator is read, so OnValidate reports that.
void from_json(const nlohmann::json& j, AnimatorTransition& t) {
    OnlyKnown(j, {"to", "conditions", "hasExitTime", "exitTime", "duration"}, "transition");
    t.to = Str(j, "to", "transition");
    // Emptied first, so reading into a used object replaces its conditions rather than adding to
    // them.
    t.conditions.clear();
    if (j.contains("conditions")) {
        if (!j["conditions"].is_array())
            throw std::runtime_error("transition: \"conditions\" must be a list");
        for (const auto& c : j["conditions"]) t.conditions.push_back(c.get<AnimatorCondition>());
    }
    // When absent, the flag keeps the value t already had, whereas exitTime and duration are
    // written either way.
    if (j.contains("hasExitTime")) {
        if (!j["hasExitTime"].is_boolean())
            throw std::runtime_error("transition: \"hasExitTime\" must be true or false");
        t.hasExitTime = j["hasExitTime"].get<bool>();
    }
    t.exitTime = Num(j, "exitTime", 1.0f, "transition");
    t.duration = Num(j, "duration", 0.0f, "transition");
}

void to_json(nlohmann::json& j, const AnimatorState& s) {
    j = {{"name", s.name},
         {"length", s.length},
         {"speed", s.speed},
         {"loop", s.loop},
         {"transitions", s.transitions}};
}
// Reads the nested transitions through their own from_json, so an error deep inside a state stops
// the whole read.
void from_json(const nlohmann::json& j, AnimatorState& s) {
    OnlyKnown(j, {"name", "length", "speed", "loop", "transitions"}, "state");
    s.name = Str(j, "name", "state");
    s.length = Num(j, "length", 1.0f, "state");
    s.speed = Num(j, "speed", 1.0f, "state");
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) throw std::runtime_error("state: \"loop\" must be true or false");
        s.loop = j["loop"].get<bool>();
    }
    s.transitions.clear();
    if (j.contains("transitions")) {
        if (!j["transitions"].is_array()) throw std::runtime_error("state: \"transitions\" must be a list");
        for (const auto& t : j["transitions"]) s.transitions.push_back(t.get<AnimatorTransition>());
    }
}

void Animator::Fields(FieldVisitor& v) {
    v.Field("parameters", parameters);
    v.Field("states", states);
    v.Field("anyStateTransitions", anyStateTransitions);
    v.Field("defaultState", defaultState);
    v.Field("speed", speed);
    // New data may bring other parameters or defaults, so the next Build must fill values_ again;
    // values set at run time are lost then.
    if (v.Reading()) built_ = false;
}

// Linear search where the first match wins, so a later parameter with the same name can't be
// reached. Returns -1 when there is none.
int Animator::ParamIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Searches like ParamIndex: the first state with the name wins, and -1 means unknown.
int Animator::StateIndex(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// Cheap to call repeatedly, and the setters, Play and Evaluate do so, which lets them work before
// Awake has run.
void Animator::Build() {
    // The size test notices parameters added or removed in code. Going from two to three refills
    // the list, which puts the first two back to their defaults as well.
    if (built_ && values_.size() == parameters.size()) return;
    values_.assign(parameters.size(), 0.0f);
    // Int defaults are rounded so that later comparisons see whole numbers: 2.6 becomes 3.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        values_[i] = parameters[i].type == AnimatorParameterType::Int ? std::round(parameters[i].defaultValue)
                                                                      : parameters[i].defaultValue;
    built_ = true;
}

void Animator::OnValidate() {
    // Designer mistakes are reported once, by name; the bad transitions simply never fire.
    auto check = [this](const std::vector<AnimatorTransition>& list, const std::string& from) {
        for (const auto& t : list) {
            if (StateIndex(t.to) < 0)
                Console::Error("Animator on '" + Name() + "': transition from " + from +
                               " to unknown state \"" + t.to + "\"");
            // A condition on an unknown parameter can't hold, so the transition it belongs to is
            // blocked.
            for (const auto& c : t.conditions)
                if (ParamIndex(c.parameter) < 0)
                    Console::Error("Animator on '" + Name() + "': transition from " + from + " to \"" + t.to +
                                   "\" tests unknown parameter \"" + c.parameter + "\"");
        }
    };
    check(anyStateTransitions, "any state");
    for (const auto& s : states) check(s.transitions, "\"" + s.name + "\"");
    if (!defaultState.empty() && StateIndex(defaultState) < 0)
        Console::Error("Animator on '" + Name() + "': default state \"" + defaultState + "\" is not a state");
    // The state list may have just changed between empty and filled, so the choice to skip
    // LateUpdate is made again.
    SkipIfStateless();
}

void Animator::Awake() {
    Build();
}

// Listeners already registered hear about the default state from here, before the first
// LateUpdate.
void Animator::OnEnable() {
    SkipIfStateless();
    EnterDefault();
}

void Animator::SkipIfStateless() {
    // An animator without states (on a model that code poses) has nothing to advance; a level
    // may hold thousands of them, and their LateUpdates would only load cold memory.
    SkipLateUpdate(states.empty());
}

void Animator::EnterDefault() {
    // Every enable starts from the default state, like a newly loaded model; parameters keep
    // their values.
    Build();
    // An empty name means the first state. An unknown one, already reported by OnValidate, falls
    // back to the first state too.
    int start = defaultState.empty() ? 0 : StateIndex(defaultState);
    if (start < 0) start = 0;
    // Without states there is no index to enter, and current_ stays as it was.
    if (!states.empty()) Enter(start, 0.0f);
}

void Animator::LateUpdate() {
    Evaluate(Time::DeltaTime());
}

// Shared check of the setters: returns the parameter's index, or -1 after a warning that names the
// operation, so a wrong name or type changes nothing.
int Animator::Checked(std::string_view name, AnimatorParameterType type, const char* op) const {
    const int i = ParamIndex(name);
    if (i < 0) {
        Console::Warning("Animator on '" + Name() + "': " + op + ": parameter \"" + std::string(name) +
                         "\" does not exist");
        return -1;
    }
    if (parameters[static_cast<std::size_t>(i)].type != type) {
        Console::Warning("Animator on '" + Name() + "': " + op + ": parameter \"" + std::string(name) +
                         "\" is a " + EnumText(parameters[static_cast<std::size_t>(i)].type) + ", not a " +
                         EnumText(type));
        return -1;
    }
    return i;
}

bool Animator::HasParameter(std::string_view name) const {
    return ParamIndex(name) >= 0;
}

void Animator::SetBool(std::string_view name, bool value) {
    Build();
    if (int i = Checked(name, AnimatorParameterType::Bool, "SetBool"); i >= 0)
        values_[static_cast<std::size_t>(i)] = value ? 1.0f : 0.0f;
}
// Getters don't warn and don't check the type: an unknown name reads as false, and a raised
// trigger reads as true.
bool Animator::GetBool(std::string_view name) const {
    const int i = ParamIndex(name);
    // The size test covers a call before the first Build, when values_ is still shorter than
    // parameters.
    return i >= 0 && static_cast<std::size_t>(i) < values_.size() &&
           values_[static_cast<std::size_t>(i)] != 0.0f;
}
void Animator::SetFloat(std::string_view name, float value) {
    Build();
    if (int i = Checked(name, AnimatorParameterType::Float, "SetFloat"); i >= 0)
        values_[static_cast<std::size_t>(i)] = value;
}
float Animator::GetFloat(std::string_view name) const {
    const int i = ParamIndex(name);
    return i >= 0 && static_cast<std::size_t>(i) < values_.size() ? values_[static_cast<std::size_t>(i)]
                                                                  : 0.0f;
}
// Stored as a float, which holds whole numbers exactly up to 16777216; larger ones may be rounded.
void Animator::SetInteger(std::string_view name, int value) {
    Build();
    if (int i = Checked(name, AnimatorParameterType::Int, "SetInteger"); i >= 0)
        values_[static_cast<std::size_t>(i)] = static_cast<float>(value);
}
// Rounds to the nearest whole number, halves away from zero, so a Float parameter at 2.5 reads as
// 3.
int Animator::GetInteger(std::string_view name) const {
    return static_cast<int>(std::lround(GetFloat(name)));
}
// The trigger stays raised until a transition that tests it is taken or ResetTrigger lowers it.
void Animator::SetTrigger(std::string_view name) {
    Build();
    if (int i = Checked(name, AnimatorParameterType::Trigger, "SetTrigger"); i >= 0)
        values_[static_cast<std::size_t>(i)] = 1.0f;
}
void Animator::ResetTrigger(std::string_view name) {
    Build();
    if (int i = Checked(name, AnimatorParameterType::Trigger, "ResetTrigger"); i >= 0)
        values_[static_cast<std::size_t>(i)] = 0.0f;
}

// Jumps without testing any transition. Naming the current state restarts it from time 0 and calls
// the listeners again.
void Animator::Play(std::string_view state) {
    Build();
    const int i = StateIndex(state);
    if (i < 0) {
        Console::Warning("Animator on '" + Name() + "': Play: state \"" + std::string(state) +
                         "\" does not exist");
        return;
    }
    Enter(i, 0.0f);
}

const std::string& Animator::CurrentStateName() const {
    // Gives the reference something to point to when no state is current; it must outlive the
    // call.
    static const std::string none;
    return current_ >= 0 && static_cast<std::size_t>(current_) < states.size()
               ? states[static_cast<std::size_t>(current_)].name
               : none;
}

// Time in the state as a share of its length, neither wrapped nor capped: 3 seconds in a state of
// length 2 gives 1.5, for a looping state too.
float Animator::NormalizedTime() const {
    if (current_ < 0 || static_cast<std::size_t>(current_) >= states.size()) return 0.0f;
    const float len = states[static_cast<std::size_t>(current_)].length;
    // A state without length counts as finished at once, which also avoids dividing by zero.
    return len > 0.0f ? stateTime_ / len : 1.0f;
}

// The conditions are joined by "and", and an empty list holds. Build must have run first, because
// values_ is indexed here without a size check.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (const auto& c : t.conditions) {
        const int i = ParamIndex(c.parameter);
        if (i < 0) return false;
        const float v = values_[static_cast<std::size_t>(i)];
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If:
                ok = v != 0.0f;
                break;
            case ConditionMode::IfNot:
                ok = v == 0.0f;
                break;
            // Greater and Less are strict: a value equal to the threshold passes neither.
            case ConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case ConditionMode::Less:
                ok = v < c.threshold;
                break;
            // Exact float comparison, dependable for whole numbers but not for computed fractions.
            case ConditionMode::Equals:
                ok = v == c.threshold;
                break;
            case ConditionMode::NotEqual:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Takes the first transition in list order that passes, so order is priority. True means the
// decision for this frame has been made, even if the machine stays where it is.
bool Animator::TryTransitions(const std::vector<AnimatorTransition>& list, bool fromAny) {
    for (const auto& t : list) {
        const int to = StateIndex(t.to);
        if (to < 0) continue;
        // Measured on the current state, for "any state" rules as well. An exit time of 1.5 waits
        // for one and a half lengths.
        if (t.hasExitTime && NormalizedTime() < t.exitTime) continue;
        if (!fromAny && !t.hasExitTime && t.conditions.empty()) continue;  // would fire every frame
        if (!ConditionsHold(t)) continue;
        // The first "any state" rule that holds decides; when it names the current state the
        // machine stays, so two raised flags settle on the earlier rule instead of flipping.
        if (fromAny && to == current_) return true;
        // triggers are used up by the transition that tested them
        for (const auto& c : t.conditions) {
            // The index needs no check, since ConditionsHold has already refused unknown
            // parameters. Triggers are lowered before Enter so that one raised again by a listener
            // survives to the next Evaluate.
            const int i = ParamIndex(c.parameter);
            if (parameters[static_cast<std::size_t>(i)].type == AnimatorParameterType::Trigger)
                values_[static_cast<std::size_t>(i)] = 0.0f;
        }
        Enter(to, t.duration);
        return true;
    }
    return false;
}

// Takes at most one transition per call, so a chain of states needs one call for each step.
void Animator::Evaluate(float deltaSeconds) {
    Build();
    if (states.empty()) return;
    // Covers an animator that gained its first states after it was enabled.
    if (current_ < 0) EnterDefault();
    const AnimatorState& s = states[static_cast<std::size_t>(current_)];
    // Time moves before the transitions are tested, so an exit time reached in this frame counts
    // now. With delta 0.02, animator speed 2 and state speed 0.5 the clock gains 0.02.
    stateTime_ += deltaSeconds * speed * s.speed;
    // Any-state rules come first, and one that holds keeps the state's own transitions from being
    // tried.
    if (TryTransitions(anyStateTransitions, true)) return;
    TryTransitions(states[static_cast<std::size_t>(current_)].transitions, false);
}

// The state, clock and duration are set before listeners run, so they see the new state. Time past
// the exit point is not carried over: leaving at 1.15 of 1 starts the next state at 0.
void Animator::Enter(int state, float transitionDuration) {
    current_ = state;
    stateTime_ = 0.0f;
    lastDuration_ = transitionDuration;
    // Refers into states, so a listener must not change that list while it runs.
    const std::string& name = states[static_cast<std::size_t>(state)].name;
    if (Trace::Enabled())
        Trace::Record("animator", "state_entered", {{"object", transform().Path()}, {"state", name}});
    // Listeners may add or remove listeners: walk by index over a count taken first, calling a
    // copy so a listener that removes itself is not destroyed while it runs.
    const std::size_t n = listeners_.size();
    bool dropped = false;
    // The second bound matters when a listener removes others: the list may then be shorter than
    // the count taken at the start.
    for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) {
        // Both tests are needed: a listener added without an owner has an empty reference too, but
        // must still be called.
        if (listeners_[i].owned && !listeners_[i].owner) {
            dropped = true;
            continue;
        }
        auto fn = listeners_[i].fn;
        if (fn) fn(*this, name);
    }
    // Entries of destroyed owners are erased after the walk, because erasing inside it would shift
    // the indices.
    if (dropped) std::erase_if(listeners_, [](const Listener& l) { return l.owned && !l.owner; });
}

// Tied to the owner: once that component is gone the listener is no longer called, and the next
// Enter drops it.
int Animator::AddStateListener(Component& owner, StateListener listener) {
    const int id = nextListener_++;
    listeners_.push_back({id, std::move(listener), true, Ref<Component>(&owner)});
    return id;
}

// Has no owner to end it, so it stays until RemoveStateListener gets the returned id.
int Animator::AddStateListener(StateListener listener) {
    const int id = nextListener_++;
    listeners_.push_back({id, std::move(listener), false, {}});
    return id;
}

// An unknown or already removed id does nothing.
void Animator::RemoveStateListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->id == id) {
            listeners_.erase(it);
            return;
        }
}

}  // namespace engine
