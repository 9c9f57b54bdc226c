#pragma once
// Rumble through SDL2 for the windowed player: a game controller with rumble
// (SDL_GameControllerRumble) first, else any haptic device with rumble (SDL_HapticRumblePlay).
// Without such a device it reports unsupported and plays nothing. SDL types stay out of this
// header so only this library links SDL.
#include <memory>

#include "engine/haptics/haptics.hpp"

namespace engine {

class SdlHapticsBackend final : public HapticsBackend {
  public:
    /// Starts SDL's controller and haptic subsystems (reference counted by SDL) and opens the first rumble
    /// device.
    SdlHapticsBackend();
    ~SdlHapticsBackend() override;
    SdlHapticsBackend(const SdlHapticsBackend&) = delete;
    SdlHapticsBackend& operator=(const SdlHapticsBackend&) = delete;

    std::string_view Name() const override { return "sdl"; }
    bool IsSupported() const override;
    void Play(HapticType type) override;
    /// Closes the open device and looks again (call after a controller was plugged in or out).
    void Refresh();

  private:
    struct Device;
    std::unique_ptr<Device> device_;
    bool subsystemsUp_ = false;
};

}  // namespace engine
