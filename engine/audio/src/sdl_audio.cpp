/*
 * Plays the mixer's voices through SDL_mixer, voice n on channel n. OpenSdlAudio starts the audio
 * subsystem and the device, then hands both to a backend whose destructor closes them. Prepare
 * decodes a clip into a chunk stored under its id, and Start plays that chunk, or a resampled copy
 * for another pitch.
 */
#include "engine/audio/sdl_audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {

namespace {

class SdlAudioBackend final : public AudioBackend {
  public:
    SdlAudioBackend(int frequency, int channels) : frequency_(frequency), channels_(channels) {}
    // Channels are halted first because they may still be reading the chunks freed next; the
    // device closes only after that.
    ~SdlAudioBackend() override {
        Mix_HaltChannel(-1);
        for (Mix_Chunk* c : chunks_)
            if (c) Mix_FreeChunk(c);
        for (Pitched& p : pitched_) Mix_FreeChunk(p.chunk);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    std::string_view Name() const override { return "sdl"; }

    bool Prepare(const AudioClip& clip, std::string& error) override {
        const auto id = static_cast<std::size_t>(clip.id);
        if (chunks_.size() <= id) chunks_.resize(id + 1, nullptr);
        if (chunks_[id]) return true;
        // Despite its name this call reads Ogg Vorbis as well, and converts the samples to the
        // format the device was opened with.
        chunks_[id] = Mix_LoadWAV(clip.file.c_str());
        if (!chunks_[id]) {
            error = std::string("SDL_mixer cannot decode it: ") + Mix_GetError();
            return false;
        }
        return true;
    }

    // Called only for its side effect: the resampled copy is cached, so a later Start finds it
    // ready.
    void PreparePitch(const AudioClip& clip, float pitch) override { Chunk(clip, pitch); }

    void Start(int voice, const AudioClip& clip, float gain, float pan, float pitch, bool loop) override {
        Mix_Chunk* chunk = Chunk(clip, pitch);
        if (!chunk) return;
        Mix_HaltChannel(voice);
        // SDL_mixer drops a channel's effects, panning among them, when its sound stops, so this
        // must follow the halt. It comes before playing so that the first samples already have the
        // right level.
        SetGain(voice, gain, pan);
        Mix_PlayChannel(voice, chunk, loop ? -1 : 0);
    }

    void Stop(int voice) override { Mix_HaltChannel(voice); }

    void SetGain(int voice, float gain, float pan) override {
        Mix_Volume(voice, static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
        const float p = std::clamp(pan, -1.0f, 1.0f);
        // Only the side facing away is lowered: pan 0.5 gives left 128 and right 255, and a
        // centred sound keeps both at 255.
        const auto left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - p)));
        const auto right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + p)));
        Mix_SetPanning(voice, left, right);  // 255/255 removes the effect again
    }

  private:
    struct Pitched {
        int clip;
        int key;  // pitch in hundredths
        Mix_Chunk* chunk;
    };

    // SDL_mixer plays chunks at one rate only, so another pitch is a resampled copy of the
    // decoded chunk, made once per clip and pitch (to a hundredth) and kept.
    Mix_Chunk* Chunk(const AudioClip& clip, float pitch) {
        const auto id = static_cast<std::size_t>(clip.id);
        if (id >= chunks_.size() || !chunks_[id]) return nullptr;
        // Pitches that round to the same hundredth share one copy: 1.25 becomes 125, while 1.004
        // becomes 100 and uses the decoded chunk itself.
        const int key = static_cast<int>(std::lround(pitch * 100.0f));
        if (key == 100 || key <= 0) return chunks_[id];
        for (const Pitched& p : pitched_)
            if (p.clip == clip.id && p.key == key) return p.chunk;
        const Mix_Chunk* src = chunks_[id];
        const std::size_t frameBytes = sizeof(Sint16) * static_cast<std::size_t>(channels_);
        // A frame is one 16-bit sample for each channel, so 4 bytes in stereo.
        const std::size_t frames = src->alen / frameBytes;
        const double rate = key / 100.0;
        // Playing faster needs fewer frames: 48000 at pitch 2 become 24000, half the time.
        const auto outFrames = static_cast<std::size_t>(static_cast<double>(frames) / rate);
        // From here on, whatever prevents a copy falls back to the unpitched chunk, so the sound
        // is still heard.
        if (outFrames == 0) return chunks_[id];
        auto* out = static_cast<Uint8*>(SDL_malloc(outFrames * frameBytes));
        if (!out) return chunks_[id];
        const auto* in = reinterpret_cast<const Sint16*>(src->abuf);
        auto* o = reinterpret_cast<Sint16*>(out);
        for (std::size_t f = 0; f < outFrames; ++f) {
            // Each output frame blends the two source frames around its position: at rate 1.5,
            // frame 1 falls at 1.5, halfway between source frames 1 and 2. Both indexes stop at
            // the last frame, which exists because outFrames is not zero.
            const double at = static_cast<double>(f) * rate;
            const auto i0 = std::min(static_cast<std::size_t>(at), frames - 1);
            const std::size_t i1 = std::min(i0 + 1, frames - 1);
            const double t = at - static_cast<double>(i0);
            for (int c = 0; c < channels_; ++c) {
                const double a = in[i0 * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)];
                const double b = in[i1 * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)];
                o[f * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)] =
                    static_cast<Sint16>(a + (b - a) * t);
            }
        }
        // The chunk takes over this buffer without copying it, so it is freed here only on
        // failure.
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(out, static_cast<Uint32>(outFrames * frameBytes));
        if (!chunk) {
            SDL_free(out);
            return chunks_[id];
        }
        chunk->allocated = 1;  // Mix_FreeChunk frees the samples too
        pitched_.push_back({clip.id, key, chunk});
        return chunk;
    }

    [[maybe_unused]] int frequency_;
    // Channel count of the opened device, which sets the frame layout Chunk reads and writes.
    int channels_;
    // Indexed by clip id, with null where nothing has been decoded.
    std::vector<Mix_Chunk*> chunks_;
    std::vector<Pitched> pitched_;
};

}  // namespace

std::unique_ptr<AudioBackend> OpenSdlAudio(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio did not start: ") + SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG);
    // Allowing no changes makes SDL convert for the hardware, so chunks hold the 16-bit samples
    // that Chunk expects. A buffer of 1024 frames at 48 kHz is about 21 ms.
    if (Mix_OpenAudioDevice(48000, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        error = std::string("no audio device: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    // Voice indexes are used directly as channel numbers, so there must be a channel for each
    // slot.
    Mix_AllocateChannels(Audio::kMaxVoices);
    return std::make_unique<SdlAudioBackend>(frequency, channels);
}

}  // namespace engine
