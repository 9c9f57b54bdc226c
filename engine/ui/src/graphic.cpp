/*
 * Gives graphics their rect transform, counts and cuts UTF-8 text by character, and plays stepwise
 * text animations. Play resets the clock, Update advances it and passes the time after the delay
 * to Sample, and Sample turns that time into scale, alpha and reveal. DrawnText then uses reveal
 * to decide how much of the string is shown.
 */
#include "engine/ui/graphic.hpp"

#include <algorithm>
#include <cmath>

#include "engine/time.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine::ui {

RectTransform* Graphic::Rect() const {
    return GetComponent<RectTransform>();
}

void Graphic::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

// ---- characters -------------------------------------------------------------------------------

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code points:
// a two-byte letter adds one.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0u) == 0x80u;
}
}  // namespace

std::size_t CharacterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
        // The cut falls on a lead byte, which keeps multi-byte characters whole.
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

// ---- animated text ----------------------------------------------------------------------------

void AnimatedText::Play(float delay) {
    delay_ = std::max(0.0f, delay);
    elapsed_ = 0.0f;
    playing_ = !steps.empty();
    // Applies the first step at once, so its values also show during the delay.
    Sample(0.0f);
}

void AnimatedText::Complete() {
    playing_ = false;
    if (steps.empty()) return;
    Sample(TotalDuration());
}

float AnimatedText::TotalDuration() const {
    float total = 0.0f;
    for (const auto& s : steps) total += std::max(0.0f, s.duration);
    return total;
}

void AnimatedText::Sample(float t) {
    if (steps.empty()) {
        scale_ = alpha_ = reveal_ = 1.0f;
        return;
    }
    const TextAnimationStep* from = &steps[0];
    float at = std::max(0.0f, steps[0].duration);  // the first step holds its values
    const TextAnimationStep* to = from;
    float k = 1.0f;
    // With durations 0.5 and 1, t = 1 falls in the second step: at is 0.5, so the ease gets (1 -
    // 0.5) / 1 = 0.5. Past the last step the loop ends with k = 1, giving the final values.
    if (t > at) {
        for (std::size_t i = 1; i < steps.size(); ++i) {
            const float d = std::max(0.0f, steps[i].duration);
            from = &steps[i - 1];
            to = &steps[i];
            if (t < at + d) {
                k = EvaluateEase(to->ease, d > 0.0f ? (t - at) / d : 1.0f);
                break;
            }
            at += d;
            k = 1.0f;
        }
    } else {
        to = from;
    }
    auto mix = [k](float a, float b) { return a + (b - a) * k; };
    scale_ = mix(from->scale, to->scale);
    alpha_ = std::clamp(mix(from->alpha, to->alpha), 0.0f, 1.0f);
    reveal_ = std::clamp(mix(from->reveal, to->reveal), 0.0f, 1.0f);
}

std::string_view AnimatedText::DrawnText() const {
    if (reveal_ >= 1.0f) return text;
    // Rounds down: a reveal of 0.5 on five characters shows two.
    const auto shown =
        static_cast<std::size_t>(std::floor(reveal_ * static_cast<float>(CharacterCount(text))));
    return FirstCharacters(text, shown);
}

void AnimatedText::OnEnable() {
    if (playOnEnable) Play();
}

void AnimatedText::Update() {
    if (!playing_) return;
    elapsed_ += unscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime();
    const float total = TotalDuration();
    float t = elapsed_ - delay_;
    if (t < 0.0f) return;
    if (t >= total) {
        if (loop && total > 0.0f) {
            // The delay is not repeated: with a total of 1.5, t = 3.2 wraps to 0.2.
            t = std::fmod(t, total);
        } else {
            Sample(total);
            playing_ = false;
            return;
        }
    }
    Sample(t);
}

}  // namespace engine::ui
