#pragma once
// A running engine with an empty scene, the render components registered and the global
// render state (material cache, sky, console) fresh for each test.
#include <gtest/gtest.h>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/render/render.hpp"
#include "engine/scene.hpp"

namespace rendertest {

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        engine::RegisterEngineComponents();
        engine::RegisterRenderComponents();
        engine::Materials::Clear();
        engine::RenderSettings::Reset();
        engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    }
    void TearDown() override {
        engine::Materials::Clear();
        engine::RenderSettings::Reset();
    }

    /// A material registered under its name, with a main colour.
    static std::shared_ptr<engine::Material> MakeMaterial(const std::string& name, engine::Color color,
                                                          engine::ShaderKind kind = engine::ShaderKind::Lit) {
        auto m = std::make_shared<engine::Material>(name, kind);
        m->SetMainColor(color);
        engine::Materials::Add(m);
        return m;
    }
    /// An object with a mesh filter and a renderer using `material`.
    static engine::MeshRenderer& MakeRenderer(const std::string& name,
                                              std::shared_ptr<engine::Material> material,
                                              glm::vec3 position = glm::vec3(0.0f)) {
        engine::GameObject& o = engine::CreateObject(name);
        o.transform().SetPosition(position);
        o.AddComponent<engine::MeshFilter>().mesh = engine::PrimitiveType::Box;
        auto& r = o.AddComponent<engine::MeshRenderer>();
        r.SetSharedMaterial(std::move(material));
        return r;
    }

    engine::Engine eng;
};

}  // namespace rendertest
