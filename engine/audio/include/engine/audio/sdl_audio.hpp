#pragma once
// The sound device through SDL_mixer, for the windowed player. SDL types stay out of this
// header so only wf_engine_audio_sdl links SDL_mixer; the headless game never loads it.
#include <memory>
#include <string>

#include "engine/audio/audio.hpp"

namespace engine {

/// Opens the default audio device (48 kHz, 16-bit stereo) with one mixer channel per voice.
/// Null, with `error` saying why, when SDL audio or the device cannot be opened; the caller
/// keeps the silent backend then.
std::unique_ptr<AudioBackend> OpenSdlAudio(std::string& error);

}  // namespace engine
