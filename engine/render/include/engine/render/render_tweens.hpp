#pragma once
// Tweens of render targets through the tweening seam, like the transform shortcuts: each is
// tagged with its target (Tweens::Kill(&target) stops it) and linked to its life, so a
// destroyed renderer or beam, or a freed material, stops the tween without it being touched.
#include <memory>
#include <string_view>

#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/renderer.hpp"
#include "engine/tween.hpp"

namespace engine {

/// A colour property of a material (the shared asset when given one); lives as long as the material.
Tween DoColor(const std::shared_ptr<Material>& material, const Color& end, float duration,
              std::string_view property = "_Color");
/// A float property of a material.
Tween DoFloat(const std::shared_ptr<Material>& material, std::string_view property, float end,
              float duration);
/// A colour property of a renderer's own material in a slot (made on first use); tagged with
/// the renderer and stopped with it.
Tween DoColor(Renderer& renderer, const Color& end, float duration, std::string_view property = "_Color",
              std::size_t materialIndex = 0);
/// A float property of a renderer's own material in a slot.
Tween DoFloat(Renderer& renderer, std::string_view property, float end, float duration,
              std::size_t materialIndex = 0);
/// The colour of a light beam.
Tween DoColor(LightBeam& beam, const Color& end, float duration);
/// The start colour of a particle system (new particles take it).
Tween DoStartColor(ParticleSystem& system, const Color& end, float duration);
/// Kills every tween tagged with this renderer (or material, beam).
inline int DoKill(Renderer& r, bool complete = false) {
    return Tweens::Kill(&r, complete);
}
/// Kills every tween tagged with this material.
inline int DoKill(Material& m, bool complete = false) {
    return Tweens::Kill(&m, complete);
}
/// Kills every tween tagged with this beam.
inline int DoKill(LightBeam& b, bool complete = false) {
    return Tweens::Kill(&b, complete);
}

}  // namespace engine
