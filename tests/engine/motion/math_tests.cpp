/*
 * Pins down the conventions of the engine's math helpers: axes and angle order, wrapping and
 * clamping of scalars, vector helpers, quaternion interpolation and colours. Angles are in degrees
 * throughout. Vectors are compared by component, while rotations are compared by the angle between
 * them, through the two helpers at the top. Many cases feed in degenerate input such as zero
 * vectors, equal bounds or opposite directions, where a plain formula would divide by zero or have
 * no single answer.
 */
#include <gtest/gtest.h>

#include "engine/math.hpp"

namespace engine {
namespace {

constexpr float kTol = 1e-4f;

// The tolerance is absolute. Callers that compare angles of up to 360 pass a wider one, because
// float error grows with the size of the value.
void ExpectVec(const Vec3& actual, const Vec3& expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// A quaternion and its negation are the same rotation, so comparing components could fail on equal
// results. The allowed difference is 0.05 degrees.
void ExpectSameRotation(const Quat& a, const Quat& b) {
    EXPECT_NEAR(Mathf::Angle(a, b), 0.0f, 0.05f);
}

TEST(MathAxes, EulerFollowsTheProjectConvention) {
    const Vec3 forward(0, 0, 1);
    ExpectVec(Mathf::Euler(0, 90, 0) * forward, Vec3(1, 0, 0));   // yaw turns +z to +x
    ExpectVec(Mathf::Euler(90, 0, 0) * forward, Vec3(0, -1, 0));  // pitch turns +z to -y
    ExpectVec(Mathf::Euler(0, 0, 90) * Vec3(1, 0, 0), Vec3(0, 1, 0));
    // Roll applies first, then pitch, then yaw.
    Quat q = Mathf::Euler(30, 40, 50);
    // The rightmost factor acts on the vector first, so the roll about z stands last in the
    // product.
    Quat expected = Mathf::AngleAxis(40, Vec3(0, 1, 0)) * Mathf::AngleAxis(30, Vec3(1, 0, 0)) *
                    Mathf::AngleAxis(50, Vec3(0, 0, 1));
    ExpectSameRotation(q, expected);
}

TEST(MathAxes, EulerRoundTripsIntoZeroTo360) {
    struct Case {
        Vec3 in;
        Vec3 out;
    };
    // Negative and oversized angles wrap, so -30 becomes 330 and 810 becomes 90. A pitch of 100
    // comes back as 80 with yaw and roll both at 180, which is the same rotation written with a
    // pitch inside 90 degrees.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           {{30, 45, 60}, {30, 45, 60}},
        {{10, 200, 300}, {10, 200, 300}}, {{-30, -45, -60}, {330, 315, 300}},
        {{350, 10, 5}, {350, 10, 5}},     {{100, 0, 0}, {80, 180, 180}},
        {{0, 720 + 90, 0}, {0, 90, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        Vec3 e = Mathf::ToEuler(Mathf::Euler(c.in));
        ExpectVec(e, c.out, 2e-3f);
        ExpectSameRotation(Mathf::Euler(e), Mathf::Euler(c.in));
    }
}

// At a pitch of 90 or -90, yaw and roll turn about the same line, so their split is not unique.
// Only the pitch and the whole rotation are compared, not the separate yaw and roll.
TEST(MathAxes, StraightUpOrDownKeepsTheRotation) {
    for (Vec3 in : {Vec3(90, 30, 0), Vec3(-90, 30, 20), Vec3(90, 0, 45)}) {
        Vec3 e = Mathf::ToEuler(Mathf::Euler(in));
        // DeltaAngle is used because -90 and 270 are the same pitch, and a plain difference would
        // be 360.
        EXPECT_NEAR(Mathf::DeltaAngle(e.x, in.x), 0.0f, 0.05f);
        ExpectSameRotation(Mathf::Euler(e), Mathf::Euler(in));
    }
}

TEST(MathAxes, LookRotation) {
    ExpectVec(Mathf::ToEuler(Mathf::LookRotation(Vec3(1, 0, 0))), Vec3(0, 90, 0));
    // The direction has length 2, which shows that callers need not normalize it.
    ExpectVec(Mathf::ToEuler(Mathf::LookRotation(Vec3(0, 0, -2))), Vec3(0, 180, 0));
    ExpectVec(Mathf::ToEuler(Mathf::LookRotation(Vec3(0, 1, 1))), Vec3(315, 0, 0));  // looking up is -pitch
    // The up hint decides the roll; the forward always lands on the asked direction.
    Quat rolled = Mathf::LookRotation(Vec3(0, 0, 1), Vec3(1, 0, 0));
    ExpectVec(rolled * Vec3(0, 1, 0), Vec3(1, 0, 0));
    // Degenerate inputs still give a valid rotation.
    ExpectSameRotation(Mathf::LookRotation(Vec3(0)), Quat(1, 0, 0, 0));
    ExpectVec(Mathf::LookRotation(Vec3(0, 3, 0)) * Vec3(0, 0, 1), Vec3(0, 1, 0));
}

TEST(MathScalars, Table) {
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, 180), 180);
    // A half turn is reported as +180 from either side, so the result lies above -180 and up to
    // 180 inclusive.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, -180), 180);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(720, 45), 45);
    // Wraps upwards for negative input, -1 + 3 = 2. An exact multiple gives 0, not the length, as
    // with 7.5 and 2.5.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 3), 2);
    EXPECT_FLOAT_EQ(Mathf::Repeat(7.5f, 2.5f), 0);
    // The value climbs to 3 and comes back, so 4 reads as 6 - 4 = 2.
    EXPECT_FLOAT_EQ(Mathf::PingPong(4, 3), 2);
    EXPECT_FLOAT_EQ(Mathf::PingPong(1, 3), 1);
    // Equal bounds give 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 5), 0);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
    // With reversed bounds the raw result is (5 - 4) / (2 - 4) = -0.5, which clamps to 0.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(4, 2, 5), 0);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 1.5f), 10);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(0, 10, 1.5f), 15);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    // A step of 3 would reach 12, so it stops on the target.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, -10, 3), -3);
    EXPECT_FLOAT_EQ(Mathf::Clamp01(-2), 0);
    // The short way from 350 to 10 is +20, and half of that gives 360. The result is not wrapped
    // back to 0.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
}

TEST(MathVectors, Helpers) {
    // A zero vector stays zero rather than turning into NaN.
    EXPECT_EQ(Mathf::Normalize(Vec3(0)), Vec3(0));
    ExpectVec(Mathf::Normalize(Vec3(0, 3, 4)), Vec3(0, 0.6f, 0.8f));
    EXPECT_FLOAT_EQ(Mathf::Distance(Vec3(1, 2, 3), Vec3(1, 5, 7)), 5);
    ExpectVec(Mathf::ProjectOnPlane(Vec3(1, 2, 3), Vec3(0, 5, 0)), Vec3(1, 0, 3));
    // A zero normal describes no plane, so the vector is returned unchanged.
    ExpectVec(Mathf::ProjectOnPlane(Vec3(1, 2, 3), Vec3(0)), Vec3(1, 2, 3));
    EXPECT_NEAR(Mathf::SignedAngle(Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)), 90, kTol);
    EXPECT_NEAR(Mathf::SignedAngle(Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)), -90, kTol);
    // The sign agrees with rotations: turning by the signed angle about the axis reaches `to`.
    Vec3 from(0.3f, 0, 1), to(-1, 0, 0.2f);
    float a = Mathf::SignedAngle(from, to, Vec3(0, 1, 0));
    ExpectVec(Mathf::Normalize(Mathf::AngleAxis(a, Vec3(0, 1, 0)) * from), Mathf::Normalize(to));
    ExpectVec(Mathf::Lerp(Vec3(0), Vec3(2, 4, 6), 0.5f), Vec3(1, 2, 3));
    ExpectVec(Mathf::Lerp(Vec3(0), Vec3(2, 4, 6), 2.0f), Vec3(2, 4, 6));
    ExpectVec(Mathf::MoveTowards(Vec3(0), Vec3(10, 0, 0), 4), Vec3(4, 0, 0));
}

TEST(MathRotations, InterpolationTakesTheShortWay) {
    Quat a = Mathf::Euler(0, 10, 0);
    Quat b = Mathf::Euler(0, 350, 0);
    EXPECT_NEAR(Mathf::Angle(a, b), 20, 1e-2f);
    ExpectSameRotation(Mathf::Slerp(a, b, 0.5f), Quat(1, 0, 0, 0));
    ExpectSameRotation(Mathf::Slerp(a, -b, 0.5f), Quat(1, 0, 0, 0));  // sign of b does not matter
    ExpectSameRotation(Mathf::Lerp(a, b, 0.5f), Quat(1, 0, 0, 0));
    ExpectSameRotation(Mathf::Slerp(a, b, 3.0f), b);  // clamped

    // The last argument is the largest turn allowed, in degrees. With 90 to go it turns 30; with
    // only 20 to go, as in the next check, it lands on the target.
    Quat turned = Mathf::RotateTowards(Quat(1, 0, 0, 0), Mathf::Euler(0, 90, 0), 30);
    EXPECT_NEAR(Mathf::ToEuler(turned).y, 30, 1e-2f);
    ExpectSameRotation(Mathf::RotateTowards(Quat(1, 0, 0, 0), Mathf::Euler(0, 20, 0), 30),
                       Mathf::Euler(0, 20, 0));
}

TEST(MathRotations, FromToRotation) {
    struct Case {
        Vec3 from;
        Vec3 to;
    };
    // Two of the pairs point in opposite directions, where the cross product is zero and many axes
    // would do. The check therefore looks at where the vector ends up, not at the axis chosen.
    for (Case c : {Case{{0, 0, 1}, {1, 0, 0}}, Case{{1, 2, 3}, {-3, 1, 0.5f}}, Case{{0, 0, 1}, {0, 0, -1}},
                   Case{{1, 0, 0}, {-2, 0, 0}}, Case{{0, 1, 0}, {0, 1, 0}}}) {
        Quat q = Mathf::FromToRotation(c.from, c.to);
        ExpectVec(q * Mathf::Normalize(c.from), Mathf::Normalize(c.to));
    }
    ExpectSameRotation(Mathf::FromToRotation(Vec3(0), Vec3(1, 0, 0)), Quat(1, 0, 0, 0));
    // The axis has length 5, yet the turn is still 90 degrees, so the axis need not be a unit
    // vector.
    EXPECT_NEAR(Mathf::Angle(Quat(1, 0, 0, 0), Mathf::AngleAxis(90, Vec3(0, 0, 5))), 90, 1e-2f);
}

TEST(MathColor, LerpAndConstants) {
    Color mid = Color::Lerp(Color::black, Color::white, 0.25f);
    EXPECT_EQ(mid, Color(0.25f, 0.25f, 0.25f, 1.0f));
    EXPECT_EQ(Color::Lerp(Color::red, Color::blue, 4.0f), Color::blue);
    // Alpha is extrapolated together with the colour channels, and values above 1 are kept rather
    // than cut off.
    EXPECT_EQ(Color::LerpUnclamped(Color::clear, Color::white, 2.0f), Color(2, 2, 2, 2));
    EXPECT_EQ(Color::clear.a, 0.0f);
    EXPECT_EQ(Color::FromVec4(Color::green.ToVec4()), Color::green);
}

}  // namespace
}  // namespace engine
