/*
 * Translates haptic types into names and rumble strengths, and forwards play requests to the one
 * backend kept for the whole process. Both name lookups walk the same table, so the two directions
 * agree. A play request asks the backend for support, writes that answer to the trace, and reaches
 * the device only when the answer was yes.
 */
#include "engine/haptics/haptics.hpp"

#include <array>
#include <string>
#include <utility>

#include "engine/trace.hpp"

namespace engine {

namespace {

// A new HapticType needs a row here and a case in RumbleFor. Without the row it is traced as
// "Unknown" and no text maps back to it.
constexpr std::array<std::pair<std::string_view, HapticType>, 7> kNames{{
    {"Selection", HapticType::Selection},
    {"Success", HapticType::Success},
    {"Warning", HapticType::Warning},
    {"Failure", HapticType::Failure},
    {"LightImpact", HapticType::LightImpact},
    {"MediumImpact", HapticType::MediumImpact},
    {"HeavyImpact", HapticType::HeavyImpact},
}};

// Built on first use and returned by reference so SetBackend can replace it. It stays non-null,
// which lets callers dereference it unchecked.
std::unique_ptr<HapticsBackend>& Installed() {
    static std::unique_ptr<HapticsBackend> backend = std::make_unique<NoneHapticsBackend>();
    return backend;
}

}  // namespace

std::string_view HapticTypeName(HapticType type) {
    for (const auto& [name, t] : kNames)
        if (t == type) return name;
    return "Unknown";
}

// The match is exact, case included: "heavyimpact" gives an empty result.
std::optional<HapticType> HapticTypeFromName(std::string_view name) {
    for (const auto& [n, t] : kNames)
        if (n == name) return t;
    return std::nullopt;
}

RumblePattern RumbleFor(HapticType type) {
    // Notification types are longer and mixed; impacts scale in strength; selection is a tick.
    switch (type) {
        case HapticType::Selection:
            return {0.0f, 0.35f, 15};
        case HapticType::Success:
            return {0.3f, 0.6f, 120};
        case HapticType::Warning:
            return {0.5f, 0.5f, 160};
        case HapticType::Failure:
            return {0.8f, 0.4f, 220};
        case HapticType::LightImpact:
            return {0.2f, 0.4f, 25};
        case HapticType::MediumImpact:
            return {0.5f, 0.6f, 35};
        case HapticType::HeavyImpact:
            return {1.0f, 0.8f, 50};
    }
    return {};
}

bool Haptics::IsSupported() {
    return Installed()->IsSupported();
}

void Haptics::Play(HapticType type) {
    HapticsBackend& backend = *Installed();
    // Asked once, so the traced flag and the decision to play cannot differ.
    const bool supported = backend.IsSupported();
    if (Trace::Enabled())
        Trace::Record("haptic", HapticTypeName(type),
                      {{"backend", std::string(backend.Name())}, {"supported", supported}});
    if (supported) backend.Play(type);
}

void Haptics::SetBackend(std::unique_ptr<HapticsBackend> backend) {
    // The assignment destroys the previous backend, so a reference obtained earlier from Backend()
    // must not be used afterwards.
    Installed() = backend ? std::move(backend) : std::make_unique<NoneHapticsBackend>();
}

HapticsBackend& Haptics::Backend() {
    return *Installed();
}

}  // namespace engine
