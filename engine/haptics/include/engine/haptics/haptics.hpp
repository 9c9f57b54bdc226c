#pragma once
// Device haptics: seven named haptic types and a supported-device query, behind one backend.
//
// Haptics::Play records every haptic in the run trace ("haptic", "<Type>") whichever backend is
// installed, so a headless run shows the haptic timeline a designer would feel on a phone. The
// backend is only asked to vibrate when it reports a supported device; there is no fallback to
// a plain vibration.
//
// The default backend is "none": no hardware, but it reports supported = true. It stands for a
// phone with haptics so that game code which asks IsSupported() before playing still plays, and
// its haptics appear in the trace. Construct it with `supported = false` to stand for a device
// without haptics.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace engine {

/// The named haptic types of the platform (the usual phone haptic set).
enum class HapticType { Selection, Success, Warning, Failure, LightImpact, MediumImpact, HeavyImpact };

/// How a backend without named patterns (a rumble motor) renders a type.
struct RumblePattern {
    float lowFrequency = 0.0f;   // strength of the low-frequency motor, 0..1
    float highFrequency = 0.0f;  // strength of the high-frequency motor, 0..1
    std::uint32_t milliseconds = 0;
};

/// The name a file or the trace uses for a type ("HeavyImpact").
std::string_view HapticTypeName(HapticType type);
/// The type a name stands for; empty when the name is unknown.
std::optional<HapticType> HapticTypeFromName(std::string_view name);
/// The rumble that stands for a type on a plain rumble motor.
RumblePattern RumbleFor(HapticType type);

/// One way of making haptics: the headless recorder, a rumble device, a test double.
class HapticsBackend {
  public:
    virtual ~HapticsBackend() = default;
    /// Short name shown in the trace ("none", "sdl").
    virtual std::string_view Name() const = 0;
    /// True when a device that can play haptics is present.
    virtual bool IsSupported() const = 0;
    /// Plays one haptic on the device; only called while IsSupported() is true.
    virtual void Play(HapticType type) = 0;
};

/// The headless backend: plays nothing, reports `supported` (true unless told otherwise).
class NoneHapticsBackend final : public HapticsBackend {
  public:
    /// `supported`: what IsSupported() answers.
    explicit NoneHapticsBackend(bool supported = true) : supported_(supported) {}
    std::string_view Name() const override { return "none"; }
    bool IsSupported() const override { return supported_; }
    void Play(HapticType) override {}

  private:
    bool supported_;
};

/// The process-wide haptics front. Main thread only.
class Haptics {
  public:
    /// True when the installed backend reports a device with haptics.
    static bool IsSupported();
    /// Records the haptic in the run trace, then plays it if the device supports haptics.
    static void Play(HapticType type);
    /// Installs a backend; null puts back the default "none" backend (supported).
    static void SetBackend(std::unique_ptr<HapticsBackend> backend);
    /// The installed backend.
    static HapticsBackend& Backend();
};

}  // namespace engine
