#include "Tamsel/UIUtils.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/time.hpp"

namespace Tamsel {

std::string UIUtils::MakeKmb(int num) {
    if (num < 1000) return std::to_string(num);
    const float f = static_cast<float>(num);
    float value;
    const char* suffix;
    if (num < 1000000) {
        value = f / 1000.0f;
        suffix = "K";
    } else if (f < 1000000000.0f) {
        value = f / 1000000.0f;
        suffix = "M";
    } else {
        value = f / 1000000000.0f;
        suffix = "B";
    }
    // One decimal, ties away from zero. A float has 24 significant bits, so ten times its
    // double value is exact and the rounding decision below is exact too.
    const long long tenths = std::llround(static_cast<double>(value) * 10.0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%lld%s", tenths / 10, tenths % 10, suffix);
    return buffer;
}

engine::Routine UIUtils::IncrementScore(int from, int to, float duration, std::function<void(int)> onUpdate,
                                        std::function<void()> onComplete) {
    const int start = from;
    float timer = 0.0f;
    while (timer < duration) {
        const float t = std::clamp(timer / duration, 0.0f, 1.0f);
        const float value =
            static_cast<float>(start) + (static_cast<float>(to) - static_cast<float>(start)) * t;
        if (onUpdate) onUpdate(static_cast<int>(value));
        co_await engine::NextFrame{};
        timer += engine::Time::DeltaTime();
    }
    if (onUpdate) onUpdate(to);
    if (onComplete) onComplete();
}

}  // namespace Tamsel
