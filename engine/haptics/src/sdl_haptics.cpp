/*
 * Keeps at most one rumble device open and turns haptic types into motor strengths for it.
 * Construction starts the SDL subsystems and runs the first search; being supported means that the
 * latest search found a device. Plugging or unplugging has no effect on the choice until Refresh
 * searches again.
 */
#include "engine/haptics/sdl_haptics.hpp"

#include <SDL.h>

namespace engine {

namespace {
constexpr Uint32 kSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC;
// Scales 0..1 to SDL's 16-bit motor range, dropping the fraction: 0.5 gives 32767. The limits are
// handled first so the cast cannot overflow.
Uint16 Motor(float strength) {
    if (strength <= 0.0f) return 0;
    if (strength >= 1.0f) return 0xFFFF;
    return static_cast<Uint16>(strength * 65535.0f);
}
}  // namespace

// Owns the open handle and closes it on destruction. Refresh fills in just one of the two
// pointers.
struct SdlHapticsBackend::Device {
    SDL_GameController* controller = nullptr;
    SDL_Haptic* haptic = nullptr;
    ~Device() {
        if (controller) SDL_GameControllerClose(controller);
        if (haptic) SDL_HapticClose(haptic);
    }
};

SdlHapticsBackend::SdlHapticsBackend() {
    subsystemsUp_ = SDL_InitSubSystem(kSubsystems) == 0;
    Refresh();
}

SdlHapticsBackend::~SdlHapticsBackend() {
    // The device must be closed while its subsystem is still running, so this comes before the
    // quit.
    device_.reset();
    if (subsystemsUp_) SDL_QuitSubSystem(kSubsystems);
}

void SdlHapticsBackend::Refresh() {
    device_.reset();
    if (!subsystemsUp_) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (!c) continue;
        if (SDL_GameControllerHasRumble(c)) {
            device_ = std::make_unique<Device>();
            device_->controller = c;
            return;
        }
        SDL_GameControllerClose(c);
    }
    for (int i = 0; i < SDL_NumHaptics(); ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        // SDL requires a successful rumble init before SDL_HapticRumblePlay can be used on the
        // device.
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            device_ = std::make_unique<Device>();
            device_->haptic = h;
            return;
        }
        SDL_HapticClose(h);
    }
}

bool SdlHapticsBackend::IsSupported() const {
    return device_ != nullptr;
}

void SdlHapticsBackend::Play(HapticType type) {
    if (!device_) return;
    const RumblePattern p = RumbleFor(type);
    if (device_->controller) {
        SDL_GameControllerRumble(device_->controller, Motor(p.lowFrequency), Motor(p.highFrequency),
                                 p.milliseconds);
    } else if (device_->haptic) {
        // This call takes a single strength, so the stronger motor decides: Success (0.3 and 0.6)
        // plays at 0.6.
        const float strength = p.lowFrequency > p.highFrequency ? p.lowFrequency : p.highFrequency;
        SDL_HapticRumblePlay(device_->haptic, strength, p.milliseconds);
    }
}

}  // namespace engine
