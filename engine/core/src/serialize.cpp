/*
 * Converts JSON into engine field values and back, and creates components by name. A codec's Read
 * checks the value's shape, converts it and assigns the result to out; input it can't accept goes
 * to FieldVisitor::Fail, which throws LoadError. Where a Write stands beside a Read, it produces a
 * form that Read accepts. The component factories sit in one process-wide map that Create
 * searches.
 */
#include "engine/serialize.hpp"

#include <algorithm>

#include "engine/scene.hpp"

namespace engine {
using nlohmann::json;

std::string KindName(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a bool";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        default: return "a number";
    }
}

// Has to throw: the codecs go on to use the checked value right after calling this, with no return
// of their own.
void FieldVisitor::Fail(std::string_view field, std::string_view what) const {
    throw LoadError(context_ + ": field '" + std::string(field) + "': " + std::string(what));
}

// Compares against known_ as it stands at the call, so ask after the fields have been recorded
// there. Data that is not an object gives an empty list.
std::vector<std::string> FieldVisitor::UnknownFields() const {
    std::vector<std::string> unknown;
    if (!data_.is_object()) return unknown;
    for (auto& [key, value] : data_.items()) {
        (void)value;
        if (std::find(known_.begin(), known_.end(), key) == known_.end()) unknown.push_back(key);
    }
    return unknown;
}

void FieldCodec<glm::quat>::Read(FieldVisitor& v, const std::string& where, const json& j, glm::quat& out) {
    if (j.is_array() && j.size() == 3) {
        glm::vec3 e;
        FieldCodec<glm::vec3>::Read(v, where, j, e);
        out = EulerToQuat(e);
        return;
    }
    if (j.is_array() && j.size() == 4) {
        glm::vec4 q;
        FieldCodec<glm::vec4>::Read(v, where, j, q);
        // JSON keeps w last but the glm::quat constructor takes it first: [0, 0, 0, 2] becomes
        // quat(2, 0, 0, 0), then the identity quat(1, 0, 0, 0) once normalised.
        out = glm::normalize(glm::quat(q.w, q.x, q.y, q.z));
        return;
    }
    v.Fail(where, "expected Euler degrees [x, y, z] or a quaternion [x, y, z, w], got " + j.dump());
}

json FieldCodec<glm::quat>::Write(FieldVisitor&, const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

void FieldCodec<LayerMask>::Read(FieldVisitor& v, const std::string& where, const json& j, LayerMask& out) {
    // A non-negative number built in code may be stored as signed, so both integer types pass.
    // Negative and fractional numbers reach the last Fail.
    if (j.is_number_unsigned() || (j.is_number_integer() && j.get<long long>() >= 0)) {
        if (!NumberFits(j, out.value)) v.Fail(where, "a layer mask has 32 bits, got " + j.dump());
        return;
    }
    if (j.is_array()) {
        // The list replaces the old mask, so an empty list gives 0. Layers combine by OR: [0, 3]
        // gives 1 | 8 = 9, and repeats change nothing.
        out.value = 0;
        for (const auto& e : j) {
            int layer = -1;
            // An integer too big for int is put back to -1, so the range check rejects it before
            // the shift.
            if (e.is_number_integer() && !NumberFits(e, layer)) layer = -1;
            if (e.is_string()) layer = BuildList::LayerFromName(e.get<std::string>());
            if (layer < 0 || layer > 31) v.Fail(where, "unknown layer " + e.dump());
            out.value |= 1u << layer;
        }
        return;
    }
    v.Fail(where, "expected a layer mask (a number or a list of layers), got " + j.dump());
}

void FieldCodec<Template>::Read(FieldVisitor& v, const std::string& where, const json& j, Template& out) {
    if (j.is_null()) {
        out = {};
        return;
    }
    if (j.is_object() && j.contains("template") && j["template"].is_string()) {
        out.name = j["template"].get<std::string>();
        return;
    }
    v.Fail(where, "expected a template {\"template\": \"Name\"} or null, got " + j.dump());
}

json FieldCodec<Template>::Write(FieldVisitor&, const Template& value) {
    // Null is what Read turns back into a default Template.
    if (!value.Valid()) return nullptr;
    return {{"template", value.name}};
}

void FieldCodec<Color>::Read(FieldVisitor& v, const std::string& where, const json& j, Color& out) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        v.Fail(where, "expected a colour [r, g, b] or [r, g, b, a], got " + j.dump());
    // Three channels leave alpha at 1, so [1, 0, 0] gives Color(1, 0, 0, 1). The size check above
    // keeps the loop inside this array.
    float c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) v.Fail(where, "expected colour channels as numbers, got " + j.dump());
        if (!NumberFits(j[i], c[i])) v.Fail(where, "colour channel " + j[i].dump() + " is out of range");
    }
    out = Color(c[0], c[1], c[2], c[3]);
}

void FieldCodec<Ease>::Read(FieldVisitor& v, const std::string& where, const json& j, Ease& out) {
    if (!j.is_string()) v.Fail(where, "expected an ease name such as \"OutQuad\", got " + j.dump());
    auto e = EaseFromName(j.get<std::string>());
    if (!e) v.Fail(where, "unknown ease \"" + j.get<std::string>() + "\"");
    out = *e;
}

void FieldCodec<AnimationCurve>::Read(FieldVisitor& v, const std::string& where, const json& j, AnimationCurve& out) {
    if (!j.is_object() || !j.contains("keys") || !j["keys"].is_array())
        v.Fail(where, "expected a curve {\"keys\": [...]}, got " + KindName(j));
    // Keys are gathered locally, so out keeps its old curve if a later key fails.
    std::vector<Keyframe> keys;
    for (const auto& k : j["keys"]) {
        if (!k.is_object() || !k.contains("time") || !k.contains("value") || !k["time"].is_number() ||
            !k["value"].is_number())
            v.Fail(where, "each key needs numbers \"time\" and \"value\", got " + k.dump());
        Keyframe key;
        for (const auto& [member, slot] : {std::pair<const char*, float*>{"time", &key.time},
                                           {"value", &key.value},
                                           {"inTangent", &key.inTangent},
                                           {"outTangent", &key.outTangent}}) {
            // Absent tangents keep the Keyframe's initial values; time and value are known to
            // exist here.
            if (!k.contains(member)) continue;
            if (!NumberFits(k[member], *slot))
                v.Fail(where, std::string("key \"") + member +
                                  "\" must be a number within float range, got " + k[member].dump());
        }
        keys.push_back(key);
    }
    out = AnimationCurve(std::move(keys));
}

json FieldCodec<AnimationCurve>::Write(FieldVisitor&, const AnimationCurve& c) {
    // Starts as an array so that a curve without keys is written as an empty list; a default json
    // would be null, which Read rejects.
    json keys = json::array();
    for (const auto& k : c.Keys())
        keys.push_back({{"time", k.time}, {"value", k.value}, {"inTangent", k.inTangent}, {"outTangent", k.outTangent}});
    return {{"keys", keys}};
}

// The function-local static is built on first use, so static initialisers in other source files
// can use the map in whatever order they run.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& ComponentRegistry::Factories() {
    static std::map<std::string, Factory, std::less<>> factories;
    return factories;
}

// Returns null for an unregistered name, so callers must check the result.
std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) {
    auto it = Factories().find(name);
    return it == Factories().end() ? nullptr : it->second();
}

}  // namespace engine
