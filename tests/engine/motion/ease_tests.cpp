/*
 * Checks easing functions and keyed animation curves as plain functions of time, with no engine or
 * scene running. The ease tests run one table of reference values through EvaluateEase, then reuse
 * its rows to check that names convert both ways. The curve tests build small curves by hand and
 * compare Evaluate with values that can be worked out on paper. Both halves pin down the edges as
 * well, since callers may ask for times before the start or after the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/animation_curve.hpp"
#include "engine/ease.hpp"

namespace engine {
namespace {

// References computed separately from Robert Penner's published equations, at
// t = 0.1, 0.25, 0.5, 0.75, 0.9.
struct EaseCase {
    Ease ease;
    // Entries pair by index with the sample times in the test below. For OutQuad the second entry
    // belongs to t = 0.25: 1 - 0.75 * 0.75 = 0.4375.
    std::array<float, 5> values;
};

// Some rows leave the range 0 to 1 on purpose, such as OutBack with 1.087697 at t = 0.5. Only the
// input time is clamped; clamping the result would flatten the overshoot.
const EaseCase kEaseCases[] = {
    {Ease::Linear, {0.1f, 0.25f, 0.5f, 0.75f, 0.9f}},
    {Ease::InSine, {0.01231166f, 0.07612047f, 0.2928932f, 0.6173166f, 0.8435655f}},
    {Ease::OutSine, {0.1564345f, 0.3826834f, 0.7071068f, 0.9238795f, 0.9876883f}},
    {Ease::InOutSine, {0.02447174f, 0.1464466f, 0.5f, 0.8535534f, 0.9755283f}},
    {Ease::InQuad, {0.01f, 0.0625f, 0.25f, 0.5625f, 0.81f}},
    {Ease::OutQuad, {0.19f, 0.4375f, 0.75f, 0.9375f, 0.99f}},
    {Ease::InOutQuad, {0.02f, 0.125f, 0.5f, 0.875f, 0.98f}},
    {Ease::InCubic, {0.001f, 0.015625f, 0.125f, 0.421875f, 0.729f}},
    {Ease::OutCubic, {0.271f, 0.578125f, 0.875f, 0.984375f, 0.999f}},
    {Ease::InOutCubic, {0.004f, 0.0625f, 0.5f, 0.9375f, 0.996f}},
    {Ease::InQuart, {0.0001f, 0.00390625f, 0.0625f, 0.3164062f, 0.6561f}},
    {Ease::OutQuart, {0.3439f, 0.6835938f, 0.9375f, 0.9960938f, 0.9999f}},
    {Ease::InOutQuart, {0.0008f, 0.03125f, 0.5f, 0.96875f, 0.9992f}},
    {Ease::InQuint, {1e-05f, 0.0009765625f, 0.03125f, 0.2373047f, 0.59049f}},
    {Ease::OutQuint, {0.40951f, 0.7626953f, 0.96875f, 0.9990234f, 0.99999f}},
    {Ease::InOutQuint, {0.00016f, 0.015625f, 0.5f, 0.984375f, 0.99984f}},
    {Ease::InExpo, {0.001953125f, 0.005524272f, 0.03125f, 0.1767767f, 0.5f}},
    {Ease::OutExpo, {0.5f, 0.8232233f, 0.96875f, 0.9944757f, 0.9980469f}},
    {Ease::InOutExpo, {0.001953125f, 0.015625f, 0.5f, 0.984375f, 0.9980469f}},
    {Ease::InCirc, {0.005012563f, 0.03175416f, 0.1339746f, 0.3385622f, 0.5641101f}},
    {Ease::OutCirc, {0.4358899f, 0.6614378f, 0.8660254f, 0.9682458f, 0.9949874f}},
    {Ease::InOutCirc, {0.01010205f, 0.0669873f, 0.5f, 0.9330127f, 0.9898979f}},
    {Ease::InBack, {-0.01431422f, -0.06413656f, -0.0876975f, 0.1825903f, 0.591172f}},
    {Ease::OutBack, {0.408828f, 0.8174097f, 1.087697f, 1.064137f, 1.014314f}},
    {Ease::InOutBack, {-0.03751855f, -0.09968184f, 0.5f, 1.099682f, 1.037519f}},
    {Ease::InElastic, {0.001953125f, -0.005524272f, -0.015625f, 0.08838835f, -0.25f}},
    {Ease::OutElastic, {1.25f, 0.9116117f, 1.015625f, 1.005524f, 0.9980469f}},
    {Ease::InOutElastic, {0.0003391566f, 0.01196944f, 0.5f, 0.9880306f, 0.9996608f}},
    {Ease::InBounce, {0.011875f, 0.02734375f, 0.234375f, 0.5273438f, 0.924375f}},
    {Ease::OutBounce, {0.075625f, 0.4726562f, 0.765625f, 0.9726562f, 0.988125f}},
    {Ease::InOutBounce, {0.03f, 0.1171875f, 0.5f, 0.8828125f, 0.97f}},
};

TEST(Ease, MatchesPublishedCurves) {
    const float ts[5] = {0.1f, 0.25f, 0.5f, 0.75f, 0.9f};
    for (const EaseCase& c : kEaseCases) {
        // Adds the ease's name to a failure, since all rows share the same check lines.
        SCOPED_TRACE(EaseName(c.ease));
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(EvaluateEase(c.ease, ts[i]), c.values[i], 2e-6f) << "t=" << ts[i];
        // A finished tween must land exactly on its end value, and start exactly on its start.
        EXPECT_EQ(EvaluateEase(c.ease, 0.0f), 0.0f);
        EXPECT_EQ(EvaluateEase(c.ease, 1.0f), 1.0f);
        // Times outside 0 to 1 hold the nearest end value, so a step that runs past the end cannot
        // overshoot.
        EXPECT_EQ(EvaluateEase(c.ease, 1.5f), 1.0f);
        EXPECT_EQ(EvaluateEase(c.ease, -0.5f), 0.0f);
        // NaN compares false with everything and can slip through an ordinary clamp, so it is
        // pinned to the start value.
        EXPECT_EQ(EvaluateEase(c.ease, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    }
    // Relies on InOutBounce being the last enumerator and on values counting up from 0. An ease
    // added after it needs a table row and a new name on this line.
    EXPECT_EQ(std::size(kEaseCases), static_cast<std::size_t>(Ease::InOutBounce) + 1);  // every ease covered
}

TEST(Ease, NamesRoundTrip) {
    for (const EaseCase& c : kEaseCases) EXPECT_EQ(EaseFromName(EaseName(c.ease)), c.ease);
    EXPECT_EQ(EaseName(Ease::OutQuad), "OutQuad");
    // Names are matched with their exact case, and an unknown or empty name gives no value rather
    // than a default ease.
    EXPECT_FALSE(EaseFromName("outquad").has_value());
    EXPECT_FALSE(EaseFromName("").has_value());
}

TEST(AnimationCurve, HermiteSegments) {
    // A key holds time, value, incoming slope and outgoing slope, in that order.
    AnimationCurve flat({{0, 0, 0, 0}, {1, 1, 0, 0}});
    EXPECT_FLOAT_EQ(flat.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(flat.Evaluate(0.25f), 0.15625f);  // smoothstep with flat tangents

    AnimationCurve steep({{0, 0, 0, 2}, {1, 1, 2, 0}});
    // The slopes of 2 lift the early part: 0.15625 from the values, plus 2 * 0.140625 from the
    // outgoing slope, minus 2 * 0.046875 from the incoming one, gives 0.34375.
    EXPECT_FLOAT_EQ(steep.Evaluate(0.25f), 0.34375f);
    EXPECT_FLOAT_EQ(steep.Evaluate(0.5f), 0.5f);

    // Tangents are slopes per unit time: a segment twice as long keeps the same straight line.
    AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 4);
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, 2.0f}) EXPECT_NEAR(line.Evaluate(t), 2 * t, 1e-5f);
}

TEST(AnimationCurve, EdgesAndOrdering) {
    AnimationCurve empty;
    // A curve without keys evaluates to zero, and one with a single key is constant at that key's
    // value.
    EXPECT_EQ(empty.Evaluate(0.3f), 0.0f);
    AnimationCurve one({{0.5f, 7, 0, 0}});
    EXPECT_EQ(one.Evaluate(-10), 7.0f);
    EXPECT_EQ(one.Evaluate(10), 7.0f);

    // Keys given out of order are sorted; outside the keys the end values hold.
    AnimationCurve curve({{1, 10, 0, 0}, {0, 0, 0, 0}, {2, 20, 0, 0}});
    EXPECT_EQ(curve.Keys().front().time, 0.0f);
    EXPECT_EQ(curve.Evaluate(-1), 0.0f);
    EXPECT_EQ(curve.Evaluate(5), 20.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 15.0f);
    // AddKey returns the index where the key landed: 0.5 sorts between 0 and 1, so it becomes
    // index 1.
    EXPECT_EQ(curve.AddKey({0.5f, 3, 0, 0}), 1);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 3.0f);
    // Length counts keys, three given plus one added; it is not the time span.
    EXPECT_EQ(curve.Length(), 4);

    // An infinite tangent makes a step that holds the earlier value.
    const float inf = std::numeric_limits<float>::infinity();
    AnimationCurve stepped({{0, 1, 0, inf}, {1, 5, 0, 0}});
    EXPECT_EQ(stepped.Evaluate(0.99f), 1.0f);
    // The step ends exactly at the next key, which already gives its own value.
    EXPECT_EQ(stepped.Evaluate(1.0f), 5.0f);
}

}  // namespace
}  // namespace engine
