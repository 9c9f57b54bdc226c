/*
 * Builds tweens that animate a Transform's position, rotation or scale. The functions share one
 * pattern: wrap the transform in an Access handle, give the Tweens factory a getter and a setter
 * that go through it, and return the tween after LinkTo has tied it to the transform. The
 * transform must be alive when a function is called; afterwards the callbacks test the handle on
 * each use, reading a neutral value or writing nothing if it yields null.
 */
#include "engine/tween_shortcuts.hpp"

namespace engine {

namespace {
// Getters and setters hold the handle, not the transform: the tween's link check runs first,
// but a handle costs nothing and keeps a stray call from ever touching freed memory.
struct Access {
    // Resolved again on each call, so the pointer it yields should be used at once and not stored.
    Ref<Transform> ref;
    Transform* operator()() const { return ref.Get(); }
};
}  // namespace

Tween DoMove(Transform& t, const glm::vec3& end, float duration) {
    Access a{Ref<Transform>(&t)};
    // Both lambdas capture the handle by value because the tween keeps running after this function
    // returns; a reference to the local would dangle.
    Tween tw = Tweens::To([a] { return a() ? a()->Position() : glm::vec3(0); },
                          [a](const glm::vec3& v) { if (Transform* x = a()) x->SetPosition(v); }, end, duration);
    return LinkTo(tw, t);
}

// Differs from DoMove in reading and writing LocalPosition, so end is relative to the parent.
Tween DoLocalMove(Transform& t, const glm::vec3& end, float duration) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::To([a] { return a() ? a()->LocalPosition() : glm::vec3(0); },
                          [a](const glm::vec3& v) { if (Transform* x = a()) x->SetLocalPosition(v); }, end, duration);
    return LinkTo(tw, t);
}

// axis indexes a glm::vec3 without a check, so it must be 0, 1 or 2.
Tween DoLocalMoveAxis(Transform& t, int axis, float end, float duration) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::To([a, axis] { return a() ? a()->LocalPosition()[axis] : 0.0f; },
                          [a, axis](const float& v) {
                              if (Transform* x = a()) {
                                  // Reads the position afresh at each step and replaces one
                                  // component, so changes made to the other two meanwhile survive
                                  // and tweens on different axes can run together. With (1, 2, 3),
                                  // axis 1 and v = 5, it writes (1, 5, 3).
                                  glm::vec3 p = x->LocalPosition();
                                  p[axis] = v;
                                  x->SetLocalPosition(p);
                              }
                          },
                          end, duration);
    return LinkTo(tw, t);
}

Tween DoScale(Transform& t, const glm::vec3& end, float duration) {
    Access a{Ref<Transform>(&t)};
    // The fallback is one, not zero, because one is the scale that leaves an object's size
    // unchanged.
    Tween tw = Tweens::To([a] { return a() ? a()->LocalScale() : glm::vec3(1); },
                          [a](const glm::vec3& v) { if (Transform* x = a()) x->SetLocalScale(v); }, end, duration);
    return LinkTo(tw, t);
}

Tween DoRotate(Transform& t, const glm::vec3& endDegrees, float duration) {
    Access a{Ref<Transform>(&t)};
    // The getter and setter work in quaternions while the target stays in degrees, which is why
    // this uses RotateTo and not To. The fallback quat(1, 0, 0, 0) has w first and is the
    // identity.
    Tween tw = Tweens::RotateTo([a] { return a() ? a()->Rotation() : glm::quat(1, 0, 0, 0); },
                                [a](const glm::quat& q) { if (Transform* x = a()) x->SetRotation(q); }, endDegrees,
                                duration);
    return LinkTo(tw, t);
}

Tween DoLocalRotate(Transform& t, const glm::vec3& endDegrees, float duration) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::RotateTo([a] { return a() ? a()->LocalRotation() : glm::quat(1, 0, 0, 0); },
                                [a](const glm::quat& q) { if (Transform* x = a()) x->SetLocalRotation(q); },
                                endDegrees, duration);
    return LinkTo(tw, t);
}

// The target is already a quaternion, so the general To handles it like other values, with no
// angles involved.
Tween DoRotateQuaternion(Transform& t, const glm::quat& end, float duration) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::To([a] { return a() ? a()->Rotation() : glm::quat(1, 0, 0, 0); },
                          [a](const glm::quat& q) { if (Transform* x = a()) x->SetRotation(q); }, end, duration);
    return LinkTo(tw, t);
}

// Takes a punch vector where DoScale takes an end value; the scale read by the getter is the base.
Tween DoPunchScale(Transform& t, const glm::vec3& punch, float duration, int vibrato, float elasticity) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::Punch([a] { return a() ? a()->LocalScale() : glm::vec3(1); },
                             [a](const glm::vec3& v) { if (Transform* x = a()) x->SetLocalScale(v); }, punch, duration,
                             vibrato, elasticity);
    return LinkTo(tw, t);
}

Tween DoPunchPosition(Transform& t, const glm::vec3& punch, float duration, int vibrato, float elasticity) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::Punch([a] { return a() ? a()->LocalPosition() : glm::vec3(0); },
                             [a](const glm::vec3& v) { if (Transform* x = a()) x->SetLocalPosition(v); }, punch,
                             duration, vibrato, elasticity);
    return LinkTo(tw, t);
}

// Uses a separate factory because the punch is in degrees while the rotation it acts on is a
// quaternion.
Tween DoPunchRotation(Transform& t, const glm::vec3& punchDegrees, float duration, int vibrato, float elasticity) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::PunchRotation([a] { return a() ? a()->LocalRotation() : glm::quat(1, 0, 0, 0); },
                                     [a](const glm::quat& q) { if (Transform* x = a()) x->SetLocalRotation(q); },
                                     punchDegrees, duration, vibrato, elasticity);
    return LinkTo(tw, t);
}

// Here duration comes before the vector, the reverse of the punch functions.
Tween DoShakePosition(Transform& t, float duration, const glm::vec3& strength, int vibrato, float randomness) {
    Access a{Ref<Transform>(&t)};
    Tween tw = Tweens::Shake([a] { return a() ? a()->LocalPosition() : glm::vec3(0); },
                             [a](const glm::vec3& v) { if (Transform* x = a()) x->SetLocalPosition(v); }, duration,
                             strength, vibrato, randomness);
    return LinkTo(tw, t);
}

}  // namespace engine
