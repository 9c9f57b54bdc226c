// Every render component is registered under its type name and its designer fields survive a
// write and read (what copying an object does).
#include "engine/serialize.hpp"
#include "fixture.hpp"

using namespace engine;
using rendertest::RenderTest;

// A component is written to JSON, read into a fresh one and written again; equal JSON means the
// reader took in what the writer put out, without the components needing a comparison of their
// own.
TEST_F(RenderTest, ComponentsAreRegisteredAndTheirFieldsRoundTrip) {
    auto mat = MakeMaterial("Body", Color::white);
    for (const char* type : {"Engine::MeshFilter", "Engine::MeshRenderer", "Engine::SkinnedMeshRenderer",
                             "Engine::ParticleSystem", "Engine::Animator", "Engine::Light",
                             "Engine::LightBeam", "Engine::Rig", "Engine::RigBuilder"}) {
        ASSERT_TRUE(ComponentRegistry::Has(type)) << type;
        auto c = ComponentRegistry::Create(type);
        ASSERT_NE(c, nullptr) << type;
        EXPECT_EQ(c->TypeName(), type);
        // give the lists something to carry
        if (auto* r = dynamic_cast<Renderer*>(c.get())) r->materials = {mat, nullptr};
        // An empty list would match even if its items were not written or read, so the lists get
        // entries first; the materials include a null slot, which has to come through as well.
        if (auto* p = dynamic_cast<ParticleSystem*>(c.get())) p->bursts = {{0.25f, 12, 2, 0.1f}};
        if (auto* a = dynamic_cast<Animator*>(c.get())) {
            a->parameters = {{"Boost", AnimatorParameterType::Bool, 1.0f}};
            a->states = {{"Normal",
                          2.0f,
                          1.0f,
                          false,
                          {{"Boost", {{"Boost", ConditionMode::If, 0.0f}}, true, 0.5f, 0.1f}}},
                         {"Boost", 1.0f, 1.0f, true, {}}};
        }
        nlohmann::json written;
        FieldVisitor w(FieldVisitor::Mode::Write, written, type);
        c->Fields(w);
        auto back = ComponentRegistry::Create(type);
        // Reading works on a copy, so the JSON used for the final comparison stays as it was
        // written.
        nlohmann::json input = written;
        FieldVisitor r(FieldVisitor::Mode::Read, input, type);
        back->Fields(r);
        nlohmann::json again;
        FieldVisitor w2(FieldVisitor::Mode::Write, again, type);
        back->Fields(w2);
        EXPECT_EQ(again, written) << type;
    }
}
