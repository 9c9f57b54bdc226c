#pragma once
// Tweens of scene objects: each shortcut is a tween through the tweening module's getter/setter
// seam, tagged with the transform (so Tweens::Kill(&transform) stops it) and linked to the
// transform's handle (so a destroyed target stops the tween without it being touched).
// UI and material targets add their own shortcuts the same way.
#include "engine/object.hpp"
#include "engine/tween.hpp"

namespace engine {

/// Ties a tween to an object's life and tags it for Tweens::Kill(&target).
template <class T>
Tween& LinkTo(Tween& tween, T& target) {
    Ref<T> ref(&target);
    return tween.SetTarget(&target).SetLink([ref] { return static_cast<bool>(ref); });
}

/// World position.
Tween DoMove(Transform& t, const glm::vec3& end, float duration);
/// Local position.
Tween DoLocalMove(Transform& t, const glm::vec3& end, float duration);
/// One local axis (0 = x, 1 = y, 2 = z).
Tween DoLocalMoveAxis(Transform& t, int axis, float end, float duration);
inline Tween DoLocalMoveX(Transform& t, float end, float d) { return DoLocalMoveAxis(t, 0, end, d); }
inline Tween DoLocalMoveY(Transform& t, float end, float d) { return DoLocalMoveAxis(t, 1, end, d); }
inline Tween DoLocalMoveZ(Transform& t, float end, float d) { return DoLocalMoveAxis(t, 2, end, d); }
/// Local scale, per axis or uniform.
Tween DoScale(Transform& t, const glm::vec3& end, float duration);
inline Tween DoScale(Transform& t, float end, float duration) { return DoScale(t, glm::vec3(end), duration); }
/// World rotation to Euler degrees, each angle the shortest way.
Tween DoRotate(Transform& t, const glm::vec3& endDegrees, float duration);
/// Local rotation to Euler degrees, each angle the shortest way.
Tween DoLocalRotate(Transform& t, const glm::vec3& endDegrees, float duration);
/// World rotation to a quaternion, the shortest way.
Tween DoRotateQuaternion(Transform& t, const glm::quat& end, float duration);
/// Punches of local scale, local position and local rotation (degrees); they end on the start.
Tween DoPunchScale(Transform& t, const glm::vec3& punch, float duration, int vibrato = 10, float elasticity = 1.0f);
Tween DoPunchPosition(Transform& t, const glm::vec3& punch, float duration, int vibrato = 10, float elasticity = 1.0f);
Tween DoPunchRotation(Transform& t, const glm::vec3& punchDegrees, float duration, int vibrato = 10,
                      float elasticity = 1.0f);
/// Shake of the local position; ends on the start.
Tween DoShakePosition(Transform& t, float duration, const glm::vec3& strength, int vibrato = 10, float randomness = 90.0f);
/// Kills every tween tagged with this transform.
inline int DoKill(Transform& t, bool complete = false) { return Tweens::Kill(&t, complete); }

}  // namespace engine
