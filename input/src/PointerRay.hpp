#pragma once
// The ray every tap and selector scheme casts: from the main camera through the pointer, up
// to 100 world units, against the colliders on the given layers.
#include "engine/camera.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"

namespace Tamsel::detail {

inline constexpr float kPointerRayLength = 100.0f;

/// Casts the pointer ray; false when nothing is hit or there is no camera. A camera that was
/// missing when the scheme started (or has been destroyed since) is looked up again, so a
/// scheme whose scene gains its camera later still works.
bool CastPointerRay(engine::Ref<engine::Camera>& camera, engine::LayerMask mask, engine::RaycastHit& hit);

/// True when the object's layer is one of the mask's layers.
inline bool OnMask(const engine::Transform& t, engine::LayerMask mask) {
    return mask.Contains(t.gameObject().Layer());
}

}  // namespace Tamsel::detail
