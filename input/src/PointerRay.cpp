/*
 * Casts a ray through the pointer and reports whether it meets an object on the mask.
 */
#include "PointerRay.hpp"

#include "engine/input.hpp"

namespace Tamsel::detail {

bool CastPointerRay(engine::Ref<engine::Camera>& camera, engine::LayerMask mask, engine::RaycastHit& hit) {
    if (!camera) camera = engine::Camera::Main();
    engine::Camera* cam = camera.Get();
    if (!cam) return false;
    const engine::Ray ray = cam->ScreenPointToRay(engine::Input::PointerPosition());
    if (!engine::Physics::Raycast(ray.origin, ray.direction, kPointerRayLength, mask, hit)) return false;
    // Success guarantees a transform, so callers use hit.transform() without a null check.
    return hit.transform() != nullptr;
}

}  // namespace Tamsel::detail
