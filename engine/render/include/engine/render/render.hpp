#pragma once
// The render data module: materials, meshes, renderers, particles, animator, lights, beams and
// rigs, plus the per-frame render list. Headless: nothing here draws; the windowed player
// draws from a RenderList.
#include "engine/render/animator.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render_list.hpp"
#include "engine/render/render_tweens.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/rig.hpp"
#include "engine/render/screen_effect.hpp"
#include "engine/render/sprite.hpp"

namespace engine {

/// Registers every render component type with the component registry (call once at start-up).
void RegisterRenderComponents();

}  // namespace engine
