#include "Corvane/Lite/Bootstrap/SplashFade.hpp"

#include <algorithm>

namespace Corvane::Lite::Bootstrap {

void SplashFade::Fields(engine::FieldVisitor& v) {
    v.Field("_videoPlayer", _videoPlayer);
    v.Field("_card", _card);
    v.Field("_fadeIn", _fadeIn);
    v.Field("_fadeOut", _fadeOut);
}

float SplashFade::AlphaAt(double t, double length, float fadeIn, float fadeOut) {
    if (length <= 0.0 || t <= 0.0 || t >= length) return 0.0f;
    double in = std::max(0.0, static_cast<double>(fadeIn)), out = std::max(0.0, static_cast<double>(fadeOut));
    if (in + out > length) {  // a short clip: the ramps share it in proportion
        const double k = length / (in + out);
        in *= k;
        out *= k;
    }
    const double up = in > 0.0 ? t / in : 1.0;
    const double down = out > 0.0 ? (length - t) / out : 1.0;
    const double x = std::clamp(std::min(up, down), 0.0, 1.0);
    return static_cast<float>(x * x * (3.0 - 2.0 * x));  // smoothstep: no visible kink at either end
}

void SplashFade::Apply() {
    engine::ui::CanvasGroup* card = _card.Get();
    if (!card) return;
    engine::VideoPlayer* video = _videoPlayer.Get();
    // a clip that never plays (it failed to load) still shows the card rather than a blank screen
    if (!video || (!video->IsPrepared() && !video->IsPlaying())) {
        card->alpha = video && !video->LastError().empty() ? 1.0f : 0.0f;
        return;
    }
    card->alpha = AlphaAt(video->Time(), video->Length(), _fadeIn, _fadeOut);
}

}  // namespace Corvane::Lite::Bootstrap
