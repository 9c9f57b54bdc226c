#pragma once
// Maths shared by the whole engine, on top of glm.
//
// Axis convention: x right, y up, z forward. Rotations are glm quaternions. Euler angles are
// in degrees, x = pitch, y = yaw, z = roll, applied roll first, then pitch, then yaw:
//   q = AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward).
// Positive yaw turns +z towards +x; positive pitch turns +z towards -y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

/// RGBA colour, each channel a float (0..1 for displayable colours, not clamped).
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    /// Colour from channels; alpha defaults to opaque.
    constexpr Color(float cr, float cg, float cb, float ca = 1.0f) : r(cr), g(cg), b(cb), a(ca) {}

    /// Per-channel interpolation with t clamped to 0..1.
    static Color Lerp(const Color& from, const Color& to, float t);
    /// Per-channel interpolation with t not clamped.
    static Color LerpUnclamped(const Color& from, const Color& to, float t);

    /// The channels as (r, g, b, a).
    constexpr Vec4 ToVec4() const { return {r, g, b, a}; }
    /// Colour from (r, g, b, a).
    static constexpr Color FromVec4(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }

    static const Color white;
    static const Color black;
    static const Color clear;
    static const Color red;
    static const Color green;
    static const Color blue;
    static const Color yellow;
    static const Color cyan;
    static const Color magenta;
    static const Color gray;

    /// Channel-wise sum.
    friend constexpr Color operator+(const Color& x, const Color& y) {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    /// Channel-wise difference.
    friend constexpr Color operator-(const Color& x, const Color& y) {
        return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    }
    /// Every channel scaled.
    friend constexpr Color operator*(const Color& x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
    /// Channel-wise product (tinting).
    friend constexpr Color operator*(const Color& x, const Color& y) {
        return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
    }
    /// Exact channel equality.
    friend constexpr bool operator==(const Color& x, const Color& y) = default;
};

inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Color Color::red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr Color Color::cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.0f};

namespace Mathf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;

// ---- scalars ----

/// Value limited to [min, max].
float Clamp(float value, float min, float max);
/// Value limited to [0, 1].
float Clamp01(float value);
/// a + (b - a) * t with t clamped to [0, 1].
float Lerp(float a, float b, float t);
/// a + (b - a) * t with t not clamped.
float LerpUnclamped(float a, float b, float t);
/// Where value lies between a and b as a fraction clamped to [0, 1]; 0 when a == b.
float InverseLerp(float a, float b, float value);
/// Smallest signed difference from current to target, degrees in (-180, 180].
float DeltaAngle(float current, float target);
/// Interpolates angles in degrees the short way round, t clamped.
float LerpAngle(float a, float b, float t);
/// Moves current towards target by at most maxDelta, never past it.
float MoveTowards(float current, float target, float maxDelta);
/// True when a and b are equal within a small relative tolerance.
bool Approximately(float a, float b);
/// t wrapped into [0, length); length must be positive.
float Repeat(float t, float length);
/// t bounced back and forth between 0 and length.
float PingPong(float t, float length);
/// Smooth Hermite step from 0 to 1 as t goes from `from` to `to`.
float SmoothStep(float from, float to, float t);

// ---- vectors ----

/// Distance between two points (units of the inputs).
float Distance(const Vec3& a, const Vec3& b);
/// Distance between two points (units of the inputs).
float Distance(const Vec2& a, const Vec2& b);
/// Unit vector along v; the zero vector for a (near) zero input.
Vec3 Normalize(const Vec3& v);
/// Unit vector along v; the zero vector for a (near) zero input.
Vec2 Normalize(const Vec2& v);
/// v with its component along the plane normal removed (normal need not be unit).
Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal);
/// v projected onto the direction onto (zero when onto is zero).
Vec3 Project(const Vec3& v, const Vec3& onto);
/// Unsigned angle between two directions, degrees in [0, 180]; 0 if either is zero.
float Angle(const Vec3& from, const Vec3& to);
/// Angle from `from` to `to` in degrees, positive when a positive rotation about axis turns from to to.
float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis);
/// Linear interpolation with t clamped to [0, 1].
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
/// Linear interpolation with t not clamped.
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t);
/// Linear interpolation with t clamped to [0, 1].
Vec2 Lerp(const Vec2& a, const Vec2& b, float t);
/// Moves a point towards target by at most maxDistance, never past it.
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);

// ---- rotations ----

/// Rotation from Euler angles in degrees (pitch x, yaw y, roll z; roll, then pitch, then yaw).
Quat Euler(const Vec3& degrees);
/// Rotation from Euler angles in degrees.
Quat Euler(float pitch, float yaw, float roll);
/// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 ToEuler(const Quat& rotation);
/// Rotation of deg degrees about axis (axis need not be unit; identity for a zero axis).
Quat AngleAxis(float degrees, const Vec3& axis);
/// Rotation whose forward (+z) looks along forward and whose up leans to up; identity for zero forward.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));
/// Spherical interpolation the short way, t clamped to [0, 1].
Quat Slerp(const Quat& a, const Quat& b, float t);
/// Spherical interpolation the short way, t not clamped.
Quat SlerpUnclamped(const Quat& a, const Quat& b, float t);
/// Normalised linear interpolation the short way, t clamped to [0, 1].
Quat Lerp(const Quat& a, const Quat& b, float t);
/// Angle between two rotations, degrees in [0, 180].
float Angle(const Quat& a, const Quat& b);
/// Turns from towards to by at most maxDegrees, never past it.
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);
/// Smallest rotation that turns direction from onto direction to.
Quat FromToRotation(const Vec3& from, const Vec3& to);
/// The +z axis of a rotation.
Vec3 Forward(const Quat& rotation);

}  // namespace Mathf
}  // namespace engine
