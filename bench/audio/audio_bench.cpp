// Sound on the game thread: starting a one-shot of a preloaded clip, and a steady frame of
// the mixer with the music loop, a capture's flight loop and a new one-shot every frame. Time
// per call and heap bytes per call or frame (the run trace is off, as on a phone). The device
// mixes on its own thread; what the game thread pays is what is measured here.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "Tamsel/AudioManager.hpp"
#include "bench/alloc_counter.hpp"
#include "engine/audio/audio.hpp"
#if WF_WITH_SDL_AUDIO
#include <cstdlib>

#include "engine/audio/sdl_audio.hpp"
#endif
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"

namespace {

void UseShippedAssets() {
    engine::Console::SetEcho(false);
    engine::Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
}

void BM_StartOneShot(benchmark::State& state) {
    UseShippedAssets();
    engine::Engine eng;
    const engine::AudioClip* clip = engine::AudioClips::Get("Sfx/Coin");
    if (!clip) {
        state.SkipWithError("Sfx/Coin cannot be read");
        return;
    }
    engine::PlayParams p;
    p.object = "Bench";
    wf::bench::HeapTally heap;
    for (auto _ : state) {
        heap.Measure([&] {
            const engine::VoiceId id = engine::Audio::Play(*clip, p);
            benchmark::DoNotOptimize(id);
            engine::Audio::Stop(id);  // keeps voices free so every start is a fresh one
        });
    }
    state.counters["heap_bytes_per_start"] = heap.BytesPerCall();
}
BENCHMARK(BM_StartOneShot)->Unit(benchmark::kNanosecond);

#if WF_WITH_SDL_AUDIO
// The same start through the SDL_mixer device on SDL's dummy driver: the channel's volume,
// panning and play calls under the mixer lock.
void BM_StartOneShotSdl(benchmark::State& state) {
    UseShippedAssets();
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    auto device = engine::OpenSdlAudio(error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::Engine eng;
    engine::Audio::SetBackend(std::move(device));
    const engine::AudioClip* clip = engine::AudioClips::Get("Sfx/Coin");
    engine::PlayParams p;
    p.object = "Bench";
    wf::bench::HeapTally heap;
    for (auto _ : state) {
        heap.Measure([&] {
            const engine::VoiceId id = engine::Audio::Play(*clip, p);
            benchmark::DoNotOptimize(id);
            engine::Audio::Stop(id);
        });
    }
    state.counters["heap_bytes_per_start"] = heap.BytesPerCall();
    engine::Audio::SetBackend(nullptr);
}
BENCHMARK(BM_StartOneShotSdl)->Unit(benchmark::kNanosecond);
#endif

void BM_GameSoundFrame(benchmark::State& state) {
    UseShippedAssets();
    engine::Engine eng;
    engine::Audio::Install(eng);
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    Tamsel::AudioManager audio;
    audio.SetGameConfig(nullptr);  // both switches on; reads every clip now
    audio.StartMusic();
    audio.StartLoop(Tamsel::GameSound::CaptureLoop, 1, "Ghost");
    eng.Run(3);
    const Tamsel::GameSound shots[] = {Tamsel::GameSound::Gem, Tamsel::GameSound::Coin,
                                       Tamsel::GameSound::CaptureStart, Tamsel::GameSound::Button};
    std::size_t n = 0;
    wf::bench::HeapTally heap;
    for (auto _ : state) {
        heap.Measure([&] {
            audio.PlaySound(shots[n++ % 4], "Bench");
            eng.Step();  // the mixer's frame: ends finished voices, pushes gains
        });
    }
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
    state.counters["voices"] = engine::Audio::PlayingVoices();
}
BENCHMARK(BM_GameSoundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
