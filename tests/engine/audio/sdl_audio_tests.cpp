// The SDL_mixer device backend on SDL's dummy driver (no sound card needed): it opens, decodes
// the shipped clips, plays them at other pitches; a driver that is not there is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio.hpp"
#include "engine/audio/sdl_audio.hpp"
#include "engine/paths.hpp"

using namespace engine;

TEST(SdlAudio, DummyDeviceDecodesAndPlaysClipsAtAnyPitch) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
    AudioClips::Clear();
    std::string error;
    auto backend = OpenSdlAudio(error);
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(backend->Name(), "sdl");
    const AudioClip* clip = AudioClips::Get("Sfx/Gem");
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(backend->Prepare(*clip, error)) << error;
    for (float pitch : {1.0f, 0.5f, 1.5f, 3.0f}) {
        backend->PreparePitch(*clip, pitch);
        backend->Start(0, *clip, 0.5f, -0.5f, pitch, false);
        backend->SetGain(0, 0.2f, 0.5f);
        backend->Stop(0);
    }
    backend->Start(1, *clip, 1.0f, 0.0f, 1.0f, true);
    backend.reset();  // closes the device with a voice still playing
    AudioClips::Clear();
}

TEST(SdlAudio, AMissingDriverIsRefusedWithTheReason) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    EXPECT_EQ(OpenSdlAudio(error), nullptr);
    EXPECT_NE(error.find("SDL audio did not start"), std::string::npos) << error;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}
