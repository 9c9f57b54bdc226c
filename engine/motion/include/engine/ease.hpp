#pragma once
// The standard ease set. Names are what scene files and configuration assets write
// ("Linear", "OutQuad", ...).
#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

/// The name a file writes for an ease ("OutQuad").
std::string_view EaseName(Ease ease);
/// The ease a name stands for; empty when the name is unknown.
std::optional<Ease> EaseFromName(std::string_view name);
/// The eased fraction for a time fraction t in [0, 1]; exactly 0 at t = 0 and 1 at t = 1
/// (Back and Elastic overshoot in between). t outside [0, 1] is clamped.
float EvaluateEase(Ease ease, float t);

}  // namespace engine
