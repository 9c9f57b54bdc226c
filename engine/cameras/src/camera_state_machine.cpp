/*
 * Chooses one camera from an ordered list of states and makes it win by raising its priority; the
 * blend to it is left to CameraBrain, which compares the priorities of live cameras. Init copies
 * the parameter values and the cameras' own priorities once. After that a changed parameter leads
 * through Evaluate, which finds the matching state, to Activate, which rewrites the priorities.
 * The JSON converters read and write the designer data, and the last function registers the camera
 * component types.
 */
#include "engine/cameras/camera_state_machine.hpp"

#include <algorithm>
#include <climits>

#include "engine/console.hpp"
#include "engine/trace.hpp"

namespace engine {

void to_json(nlohmann::json& j, const CameraStateCondition& c) {
    j = {{"parameter", c.parameter}, {"value", c.value}};
}
void from_json(const nlohmann::json& j, CameraStateCondition& c) {
    c.parameter = j.at("parameter").get<std::string>();
    // Only the parameter name is required (`at` throws without it). A condition written as just
    // {"parameter": "aiming"} holds while aiming is true.
    c.value = j.value("value", true);
}
void to_json(nlohmann::json& j, const CameraStateParameter& p) {
    j = {{"name", p.name}, {"value", p.value}};
}
void from_json(const nlohmann::json& j, CameraStateParameter& p) {
    p.name = j.at("name").get<std::string>();
    p.value = j.value("value", false);
}

// A state holds a reference, so it is read field by field through the visitor (references
// resolve after every object of the file exists).
template <>
struct FieldCodec<CameraMachineState> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j,
                     CameraMachineState& out) {
        if (!j.is_object())
            v.Fail(where, "expected a state {\"name\", \"camera\", \"conditions\"}, got " + j.dump());
        // A misspelt key is reported by its path instead of being silently skipped.
        for (const auto& [key, value] : j.items())
            if (key != "name" && key != "camera" && key != "conditions")
                v.Fail(where + "." + key,
                       "unknown field of a camera state (known: name, camera, conditions)");
        // Each key is optional: an absent one leaves that member of `out` as it was.
        if (j.contains("name")) FieldCodec<std::string>::Read(v, where + ".name", j["name"], out.name);
        if (j.contains("camera"))
            FieldCodec<Ref<VirtualCamera>>::Read(v, where + ".camera", j["camera"], out.camera);
        if (j.contains("conditions"))
            FieldCodec<std::vector<CameraStateCondition>>::Read(v, where + ".conditions", j["conditions"],
                                                                out.conditions);
    }
    static nlohmann::json Write(FieldVisitor& v, const CameraMachineState& s) {
        return {{"name", s.name},
                {"camera", FieldCodec<Ref<VirtualCamera>>::Write(v, s.camera)},
                {"conditions", FieldCodec<std::vector<CameraStateCondition>>::Write(v, s.conditions)}};
    }
};

void CameraStateMachine::Fields(FieldVisitor& v) {
    v.Field("parameters", parameters);
    v.Field("states", states);
}

void CameraStateMachine::Awake() {
    Init();
}

// Runs once, from Awake or from an earlier SetBool or Play, so other components may call those
// before this one wakes.
void CameraStateMachine::Init() {
    if (initialised_) return;
    initialised_ = true;
    values_.clear();
    for (const auto& p : parameters)
        if (!FindValue(p.name)) values_.emplace_back(p.name, p.value);
    for (const auto& s : states)
        for (const auto& c : s.conditions)
            if (!FindValue(c.parameter)) values_.emplace_back(c.parameter, false);
    basePriorities_.clear();
    // Must be read before Activate changes any priority, or a lifted value would be kept as the
    // designer's. A state without a camera still adds a 0, which keeps the indexes in step with
    // `states`.
    for (const auto& s : states) basePriorities_.push_back(s.camera ? s.camera->Priority() : 0);
}

void CameraStateMachine::Start() {
    Activate(Evaluate());
}

void CameraStateMachine::Update() {
    const int next = Evaluate();
    if (next != active_) Activate(next);
}

bool* CameraStateMachine::FindValue(std::string_view name) {
    // The returned pointer goes into `values_` and stays valid only while that vector does not
    // grow.
    for (auto& [n, v] : values_)
        if (n == name) return &v;
    return nullptr;
}
const bool* CameraStateMachine::FindValue(std::string_view name) const {
    for (const auto& [n, v] : values_)
        if (n == name) return &v;
    return nullptr;
}

bool CameraStateMachine::HasParameter(std::string_view name) const {
    return FindValue(name) != nullptr;
}

bool CameraStateMachine::GetBool(std::string_view name) const {
    const bool* v = FindValue(name);
    return v && *v;
}

void CameraStateMachine::SetBool(std::string_view name, bool value) {
    Init();
    bool* slot = FindValue(name);
    if (!slot) {
        Console::Warning("CameraStateMachine: no bool parameter \"" + std::string(name) + "\" on " + Name());
        return;
    }
    *slot = value;
    // Evaluated at once, so ActiveState is already right when SetBool returns.
    const int next = Evaluate();
    if (next != active_) Activate(next);
}

// Forces a state whatever its conditions say. The next Update or SetBool evaluates again, so the
// state stays only if it is also the first one that matches.
bool CameraStateMachine::Play(std::string_view stateName) {
    Init();
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) {
            Activate(static_cast<int>(i));
            return true;
        }
    Console::Warning("CameraStateMachine: no state \"" + std::string(stateName) + "\" on " + Name());
    return false;
}

// The first state whose conditions all hold wins, so list order is precedence. A state without
// conditions matches at any time: placed last it is the fallback, placed earlier it hides those
// after it. Returns -1 when none matches.
int CameraStateMachine::Evaluate() const {
    for (std::size_t i = 0; i < states.size(); ++i) {
        bool holds = true;
        for (const auto& c : states[i].conditions) {
            const bool* v = FindValue(c.parameter);
            if (!v || *v != c.value) {
                holds = false;
                break;
            }
        }
        if (holds) return static_cast<int>(i);
    }
    return -1;
}

// With base priorities 10, 20 and 15, choosing the first state lifts its camera to 21. Choosing
// the third next puts the first back to 10 and lifts the third to 21. A camera with base 30 would
// already lead and keep 30. Index -1 only restores the base priorities.
void CameraStateMachine::Activate(int index) {
    Init();
    active_ = index;
    // Back to designer priorities, then lift the active camera above the rest of the machine.
    int highestOther = INT_MIN;
    VirtualCamera* chosen = index >= 0 ? states[static_cast<std::size_t>(index)].camera.Get() : nullptr;
    for (std::size_t i = 0; i < states.size() && i < basePriorities_.size(); ++i) {
        VirtualCamera* c = states[i].camera.Get();
        if (!c) continue;
        c->SetPriority(basePriorities_[i]);
        // Compared by camera, not by state, so a camera used in several states does not compete
        // with itself.
        if (c != chosen) highestOther = std::max(highestOther, basePriorities_[i]);
    }
    // Equal priority is lifted too, since a tie would be decided by activation order. INT_MIN left
    // in place means there is no other camera to beat.
    if (chosen && highestOther != INT_MIN && chosen->Priority() <= highestOther)
        chosen->SetPriority(highestOther + 1);
    if (Trace::Enabled())
        Trace::Record("camera_state", ActiveState(),
                      {{"machine", transform().Path()}, {"camera", chosen ? chosen->Name() : std::string()}});
}

const std::string& CameraStateMachine::ActiveState() const {
    // Gives the returned reference something lasting to point at when no state is active.
    static const std::string none;
    return active_ >= 0 && static_cast<std::size_t>(active_) < states.size()
               ? states[static_cast<std::size_t>(active_)].name
               : none;
}

VirtualCamera* CameraStateMachine::ActiveCamera() const {
    return active_ >= 0 && static_cast<std::size_t>(active_) < states.size()
               ? states[static_cast<std::size_t>(active_)].camera.Get()
               : nullptr;
}

}  // namespace engine

#include "engine/cameras/cameras.hpp"

namespace engine {

void RegisterCameraComponents() {
    ComponentRegistry::Register<VirtualCamera>("Engine::VirtualCamera");
    ComponentRegistry::Register<CameraBrain>("Engine::CameraBrain");
    ComponentRegistry::Register<CameraStateMachine>("Engine::CameraStateMachine");
}

}  // namespace engine
