// The haptics front: every haptic reaches the trace, only supported devices are asked to play.
#include <gtest/gtest.h>

#include <vector>

#include "engine/haptics/haptics.hpp"
#include "engine/trace.hpp"

using namespace engine;

namespace {

// Appends each played type to a vector owned by the test. The reference lets the test read the
// list after the backend itself has moved into Haptics, so the vector has to outlive the backend.
struct RecordingBackend final : HapticsBackend {
    explicit RecordingBackend(bool s, std::vector<HapticType>& out) : supported(s), played(out) {}
    std::string_view Name() const override { return "recording"; }
    bool IsSupported() const override { return supported; }
    void Play(HapticType type) override { played.push_back(type); }
    bool supported;
    std::vector<HapticType>& played;
};

struct HapticsTest : ::testing::Test {
    void SetUp() override {
        Trace::SetCapture(true);
        Trace::ClearLines();
    }
    // The backend and the trace are shared statics that outlive one test. Passing nullptr puts the
    // default "none" backend back, so a later test does not start with a recorder or an
    // unsupported device.
    void TearDown() override {
        Haptics::SetBackend(nullptr);
        Trace::Close();
    }
};

}  // namespace

TEST_F(HapticsTest, TimelineInTraceInPlayOrderWithEveryTypeName) {
    const std::vector<std::pair<HapticType, const char*>> all = {
        {HapticType::HeavyImpact, "HeavyImpact"}, {HapticType::MediumImpact, "MediumImpact"},
        {HapticType::LightImpact, "LightImpact"}, {HapticType::Selection, "Selection"},
        {HapticType::Success, "Success"},         {HapticType::Warning, "Warning"},
        {HapticType::Failure, "Failure"}};
    for (const auto& [type, name] : all) Haptics::Play(type);

    const auto lines = Trace::Find("haptic");
    // The size is asserted first because the loop indexes the lines by position; a short list
    // would be read out of range.
    ASSERT_EQ(lines.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(lines[i]["name"], all[i].second);
        EXPECT_EQ(lines[i]["fields"]["backend"], "none");
        EXPECT_EQ(lines[i]["fields"]["supported"], true);
        // The same table also checks the way back from name to type, so the two mappings cannot
        // drift apart.
        EXPECT_EQ(HapticTypeFromName(all[i].second), all[i].first);
    }
    EXPECT_FALSE(HapticTypeFromName("Buzz").has_value());
}

TEST_F(HapticsTest, DefaultHeadlessBackendReportsSupported) {
    EXPECT_EQ(Haptics::Backend().Name(), "none");
    EXPECT_TRUE(Haptics::IsSupported());
    // The constructor argument is the answer the headless backend gives to IsSupported.
    Haptics::SetBackend(std::make_unique<NoneHapticsBackend>(false));
    EXPECT_FALSE(Haptics::IsSupported());
    Haptics::SetBackend(nullptr);
    EXPECT_TRUE(Haptics::IsSupported());
}

TEST_F(HapticsTest, UnsupportedDeviceIsNeverAskedToPlayButTheTraceStillShowsTheHaptic) {
    for (const bool supported : {true, false}) {
        std::vector<HapticType> played;
        Haptics::SetBackend(std::make_unique<RecordingBackend>(supported, played));
        Trace::ClearLines();
        Haptics::Play(HapticType::Success);
        Haptics::Play(HapticType::HeavyImpact);

        // Only the backend's list depends on support: two entries when supported, none when not.
        // The two trace lines checked below are expected in both rounds.
        EXPECT_EQ(played.size(), supported ? 2u : 0u) << "supported=" << supported;
        const auto lines = Trace::Find("haptic");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1]["name"], "HeavyImpact");
        EXPECT_EQ(lines[1]["fields"]["supported"], supported);
        EXPECT_EQ(lines[1]["fields"]["backend"], "recording");
        // Releases the recorder while the vector it refers to is still alive, since that vector
        // ends with this loop round.
        Haptics::SetBackend(nullptr);
    }
}

TEST(HapticRumble, StrongerImpactsRumbleHarder) {
    const auto light = RumbleFor(HapticType::LightImpact);
    const auto medium = RumbleFor(HapticType::MediumImpact);
    const auto heavy = RumbleFor(HapticType::HeavyImpact);
    EXPECT_LT(light.lowFrequency, medium.lowFrequency);
    EXPECT_LT(medium.lowFrequency, heavy.lowFrequency);
    // Walks the enum by number from 0 to HeavyImpact, so a type placed after HeavyImpact would not
    // be checked here.
    for (int t = 0; t <= static_cast<int>(HapticType::HeavyImpact); ++t) {
        const auto p = RumbleFor(static_cast<HapticType>(t));
        // A zero duration would be a rumble nobody feels, and 1.0 is the highest strength accepted
        // for either motor.
        EXPECT_GT(p.milliseconds, 0u);
        EXPECT_LE(p.lowFrequency, 1.0f);
        EXPECT_LE(p.highFrequency, 1.0f);
    }
}
