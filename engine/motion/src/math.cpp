/*
 * Stateless helpers for blending, wrapping, measuring and rotating numbers, vectors, quaternions
 * and colours. The plain blends clamp t to 0..1, while those named Unclamped extrapolate past both
 * ends. Angles are taken and returned in degrees and become radians only around trigonometry and
 * glm calls. Repeat underlies the angle wrapping, and the zero vector that Normalize returns for a
 * missing direction is what the rotation builders test before falling back to identity.
 */
#include "engine/math.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

Color Color::Lerp(const Color& from, const Color& to, float t) {
    return LerpUnclamped(from, to, Mathf::Clamp01(t));
}

Color Color::LerpUnclamped(const Color& from, const Color& to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

namespace Mathf {
namespace {
constexpr float kEpsilon = 1e-5f;
}

float Clamp(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}

// Also works when a is above b: InverseLerp(10, 0, 2.5) is -7.5 / -10 = 0.75. Equal ends return 0
// instead of dividing by zero.
float InverseLerp(float a, float b, float value) {
    if (a == b) return 0.0f;
    return Clamp01((value - a) / (b - a));
}

// Floor, unlike fmod, keeps negative input in range: Repeat(-30, 360) is -30 + 360 = 330. The
// length must be positive.
float Repeat(float t, float length) {
    // Clamp guards the rare case where float rounding lands exactly on length.
    float r = t - std::floor(t / length) * length;
    return r >= length ? 0.0f : std::max(r, 0.0f);
}

// A triangle wave with period twice the length: PingPong(7, 5) is 5 - |7 - 5| = 3.
float PingPong(float t, float length) {
    float r = Repeat(t, length * 2.0f);
    return length - std::fabs(r - length);
}

// Gives the short way round in (-180, 180]: from 350 to 10 is 20, and from 10 to 350 is 340 - 360
// = -20.
float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

// The result is not wrapped: going from 350 to 10 with t = 1 gives 370.
float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

bool Approximately(float a, float b) {
    float scale = std::max(std::fabs(a), std::fabs(b));
    // The tolerance grows with the inputs, about 0.001 near 1000; the tiny fixed floor takes over
    // when both are next to zero.
    return std::fabs(b - a) <= std::max(1e-6f * scale, 8.0f * 1.17549435e-38f);
}

float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = t * t * (3.0f - 2.0f * t);
    return from + (to - from) * t;
}

float Distance(const Vec3& a, const Vec3& b) {
    return glm::length(b - a);
}
float Distance(const Vec2& a, const Vec2& b) {
    return glm::length(b - a);
}

Vec3 Normalize(const Vec3& v) {
    float len = glm::length(v);
    // Shorter vectors have no dependable direction, so the result is exactly zero, which callers
    // compare against.
    return len > kEpsilon ? v / len : Vec3(0.0f);
}

Vec2 Normalize(const Vec2& v) {
    float len = glm::length(v);
    return len > kEpsilon ? v / len : Vec2(0.0f);
}

Vec3 Project(const Vec3& v, const Vec3& onto) {
    float sq = glm::dot(onto, onto);
    if (sq < kEpsilon * kEpsilon) return Vec3(0.0f);
    return onto * (glm::dot(v, onto) / sq);
}

// The normal need not be unit length, since Project divides by its squared length. A zero normal
// leaves v unchanged.
Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal) {
    return v - Project(v, planeNormal);
}

float Angle(const Vec3& from, const Vec3& to) {
    float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    float c = Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * Rad2Deg;
}

float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
    float angle = Angle(from, to);
    float s = glm::dot(axis, glm::cross(from, to));
    // Only the sign of s is used, so the length of axis does not matter. From +x to +y about +z
    // gives 90; swapped, -90.
    return s < 0.0f ? -angle : angle;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * Clamp01(t);
}
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * t;
}
Vec2 Lerp(const Vec2& a, const Vec2& b, float t) {
    return a + (b - a) * Clamp01(t);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
    Vec3 d = target - current;
    float len = glm::length(d);
    // The second test avoids dividing by zero when the points coincide and maxDistance is
    // negative.
    if (len <= maxDistance || len < 1e-12f) return target;
    return current + d / len * maxDistance;
}

Quat AngleAxis(float degrees, const Vec3& axis) {
    Vec3 n = Normalize(axis);
    if (n == Vec3(0.0f)) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::angleAxis(degrees * Deg2Rad, n);
}

Quat Euler(const Vec3& degrees) {
    // The rightmost factor acts first, so a vector is turned about z, then x, then y. ToEuler
    // relies on this order.
    return AngleAxis(degrees.y, Vec3(0, 1, 0)) * AngleAxis(degrees.x, Vec3(1, 0, 0)) *
           AngleAxis(degrees.z, Vec3(0, 0, 1));
}

Quat Euler(float pitch, float yaw, float roll) {
    return Euler(Vec3(pitch, yaw, roll));
}

namespace {
float Wrap360(float degrees) {
    float r = Repeat(degrees, 360.0f);
    // Values a hair under 360 read as 0 so round trips of 0 stay 0.
    return r > 359.9999f ? 0.0f : r;
}
}  // namespace

Vec3 ToEuler(const Quat& rotation) {
    // With M = Ry * Rx * Rz: column z is (cos p sin y, -sin p, cos p cos y) and row y is
    // (cos p sin r, cos p cos r, -sin p). glm matrices index [column][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    float sinPitch = -m[2][1];
    float cosPitch = std::sqrt(m[2][0] * m[2][0] + m[2][2] * m[2][2]);
    // cosPitch is not negative, so pitch stays within -90..90 until Wrap360 turns, say, -30 into
    // 330.
    float pitch = std::atan2(sinPitch, cosPitch);
    float yaw;
    float roll;
    // Near the poles both atan2 arguments below shrink towards zero and their ratio would be
    // noise.
    if (cosPitch > 1e-4f) {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: yaw and roll turn about the same axis; put it all in yaw.
        roll = 0.0f;
        yaw = std::atan2(-m[0][2], m[0][0]);
    }
    return {Wrap360(pitch * Rad2Deg), Wrap360(yaw * Rad2Deg), Wrap360(roll * Rad2Deg)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 z = Normalize(forward);
    if (z == Vec3(0.0f)) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
    Vec3 x = glm::cross(up, z);
    if (glm::dot(x, x) < 1e-12f) {
        // Up is parallel to forward: any roll is as good; take the shortest turn from +z.
        return FromToRotation(Vec3(0, 0, 1), z);
    }
    x = glm::normalize(x);
    // Both cross products keep the axes right-handed, so up only has to lean off forward, not be
    // perpendicular to it.
    Vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Quat SlerpUnclamped(const Quat& a, const Quat& b, float t) {
    Quat end = b;
    float cosTheta = glm::dot(a, b);
    // q and -q are the same rotation; flipping one end picks the shorter arc.
    if (cosTheta < 0.0f) {
        end = -b;
        cosTheta = -cosTheta;
    }
    // For nearly equal rotations sin(theta) approaches zero, so a normalized straight blend
    // replaces the division.
    if (cosTheta > 0.9995f) {
        Quat q = a + (end - a) * t;
        return glm::normalize(q);
    }
    float theta = std::acos(std::min(cosTheta, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1.0f - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return glm::normalize(a * wa + end * wb);
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    return SlerpUnclamped(a, b, Clamp01(t));
}

Quat Lerp(const Quat& a, const Quat& b, float t) {
    t = Clamp01(t);
    Quat end = glm::dot(a, b) < 0.0f ? -b : b;
    return glm::normalize(a * (1.0f - t) + end * t);
}

float Angle(const Quat& a, const Quat& b) {
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // acos magnifies rounding near 1, so turns below roughly 0.16 degrees read as exactly 0.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Rad2Deg;
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float angle = Angle(from, to);
    // Returning early on a zero angle also keeps the division below valid. With 90 degrees left
    // and a step of 30, t is 1/3.
    if (angle <= 0.0f || angle <= maxDegrees) return to;
    return SlerpUnclamped(from, to, maxDegrees / angle);
}

Quat FromToRotation(const Vec3& from, const Vec3& to) {
    Vec3 a = Normalize(from);
    Vec3 b = Normalize(to);
    if (a == Vec3(0.0f) || b == Vec3(0.0f)) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
    float d = glm::dot(a, b);
    if (d < -0.999999f) {
        // Opposite directions: turn half way round any axis perpendicular to from.
        Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
        // If from lies along x the first cross product vanishes, so y is used instead.
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(Vec3(0, 1, 0), a);
        return glm::angleAxis(PI, glm::normalize(axis));
    }
    Vec3 c = glm::cross(a, b);
    // (1 + cos, sin * axis) is a multiple of the half-angle quaternion, so normalizing finishes it
    // without trigonometry. Perpendicular inputs give w = 1 / sqrt(2), a 90 degree turn.
    return glm::normalize(Quat(1.0f + d, c.x, c.y, c.z));
}

Vec3 Forward(const Quat& rotation) {
    return rotation * Vec3(0, 0, 1);
}

}  // namespace Mathf
}  // namespace engine
