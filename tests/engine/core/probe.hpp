/*
 * Records lifecycle callbacks so that tests can check which ran and in what order. Log() holds one
 * list for the whole program, and a Probe appends its label, a dot and the callback's name to it.
 * RegisterTestComponents() makes the type known under the name scene data uses, and Only() picks
 * entries by callback. The list outlives engines and scenes, so a test that depends on its
 * contents has to clear it first.
 */
#pragma once
// A component that writes every lifecycle callback it receives to one shared log.
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"

namespace test {

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

class Probe : public engine::Component {
public:
    WF_COMPONENT("Test::Probe")
    std::string label = "p";
    int value = 0;
    float speed = 1.5f;
    engine::Ref<engine::GameObject> target;
    engine::Ref<Probe> buddy;
    std::vector<engine::Ref<engine::Transform>> points;
    engine::Template spawn;

    void Fields(engine::FieldVisitor& v) override {
        v.Field("label", label);
        v.Field("value", value);
        v.Field("speed", speed);
        v.Field("target", target);
        v.Field("buddy", buddy);
        v.Field("points", points);
        v.Field("spawn", spawn);
    }

protected:
    void Awake() override { Log().push_back(label + ".Awake"); }
    void OnEnable() override { Log().push_back(label + ".OnEnable"); }
    void Start() override { Log().push_back(label + ".Start"); }
    void Update() override { Log().push_back(label + ".Update"); }
    void LateUpdate() override { Log().push_back(label + ".LateUpdate"); }
    void OnDisable() override { Log().push_back(label + ".OnDisable"); }
    void OnDestroy() override { Log().push_back(label + ".OnDestroy"); }
    void OnValidate() override { Log().push_back(label + ".OnValidate"); }
};

inline void RegisterTestComponents() { engine::ComponentRegistry::Register<Probe>("Test::Probe"); }

/// Keeps only the entries of the log that match one of the callback names.
inline std::vector<std::string> Only(std::initializer_list<const char*> names) {
    // An entry matches when it ends in a dot and the name: "Update" fits the end of
    // "p.LateUpdate", but the character before it is 'e', so that entry is left out. The strict
    // size test keeps the index of the dot from wrapping below zero.
    std::vector<std::string> out;
    for (const auto& e : Log())
        for (const char* n : names)
            if (e.size() > std::string(n).size() && e.compare(e.size() - std::string(n).size(), std::string::npos, n) == 0 &&
                e[e.size() - std::string(n).size() - 1] == '.')
                out.push_back(e);
    return out;
}

}  // namespace test
