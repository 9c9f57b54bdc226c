// The SDL rumble backend on a machine without controllers: unsupported, plays nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/haptics/sdl_haptics.hpp"
#include "engine/trace.hpp"

using namespace engine;

TEST(SdlHaptics, WithoutADeviceReportsUnsupportedAndPlayingIsHarmless) {
    // No controller is attached on build machines; keep SDL from probing anything but that.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Trace::SetCapture(true);
    Trace::ClearLines();
    {
        auto backend = std::make_unique<SdlHapticsBackend>();
        SdlHapticsBackend* raw = backend.get();
        Haptics::SetBackend(std::move(backend));
        ASSERT_FALSE(raw->IsSupported()) << "a rumble device is attached to this machine";
        EXPECT_FALSE(Haptics::IsSupported());
        raw->Play(HapticType::HeavyImpact);
        Haptics::Play(HapticType::HeavyImpact);
        raw->Refresh();
        EXPECT_FALSE(raw->IsSupported());
    }
    const auto lines = Trace::Find("haptic", "HeavyImpact");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["fields"]["backend"], "sdl");
    EXPECT_EQ(lines[0]["fields"]["supported"], false);
    Haptics::SetBackend(nullptr);
    Trace::Close();
}
