/*
 * Enters the render components in ComponentRegistry, each under a fixed name, through one
 * function.
 */
#include "engine/render/render.hpp"
#include "engine/render/screen_effect.hpp"
#include "engine/render/sprite.hpp"

namespace engine {

// The names are string literals, separate from the C++ class names, so renaming a class leaves its
// registered name unchanged. A new render component needs its own line here to be registered along
// with the others.
void RegisterRenderComponents() {
    ComponentRegistry::Register<MeshFilter>("Engine::MeshFilter");
    ComponentRegistry::Register<MeshRenderer>("Engine::MeshRenderer");
    ComponentRegistry::Register<SkinnedMeshRenderer>("Engine::SkinnedMeshRenderer");
    ComponentRegistry::Register<ParticleSystem>("Engine::ParticleSystem");
    ComponentRegistry::Register<Animator>("Engine::Animator");
    ComponentRegistry::Register<Light>("Engine::Light");
    ComponentRegistry::Register<LightBeam>("Engine::LightBeam");
    ComponentRegistry::Register<Rig>("Engine::Rig");
    ComponentRegistry::Register<RigBuilder>("Engine::RigBuilder");
    ComponentRegistry::Register<SpriteRenderer>("Engine::SpriteRenderer");
    ComponentRegistry::Register<FanRenderer>("Engine::FanRenderer");
    ComponentRegistry::Register<PostProcessVolume>("Engine::PostProcessVolume");
}

}  // namespace engine
