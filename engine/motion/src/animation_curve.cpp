/*
 * Keeps keyframes sorted by time, one per time, and evaluates the smooth cubic curve through them.
 * Both constructors establish that order through SortKeys, and AddKey preserves it by inserting in
 * place. Evaluate relies on it for its binary search and for a non-zero segment length.
 */
#include "engine/animation_curve.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) : keys_(keys) {
    SortKeys();
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(keys.begin(), keys.end()) {
    SortKeys();
}

void AnimationCurve::SortKeys() {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // Two keys at one time would make a zero-length segment; the later one wins.
    auto last = std::unique(keys_.rbegin(), keys_.rend(),
                            [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; });
    // Running unique backwards packs the kept keys at the end of the vector, so the leftovers to
    // erase are at its front.
    keys_.erase(keys_.begin(), last.base());
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe{t0, v1, 0.0f, 0.0f}});
    float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe{t0, v0, 0.0f, slope}, Keyframe{t1, v1, slope, 0.0f}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe{t0, v1, 0.0f, 0.0f}});
    return AnimationCurve({Keyframe{t0, v0, 0.0f, 0.0f}, Keyframe{t1, v1, 0.0f, 0.0f}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    return AnimationCurve({Keyframe{t0, value, 0.0f, 0.0f}, Keyframe{t1, value, 0.0f, 0.0f}});
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    // A key at an existing time replaces the old one, so the count stays the same and times remain
    // unique.
    if (it != keys_.end() && it->time == key.time) {
        *it = key;
    } else {
        it = keys_.insert(it, key);
    }
    return static_cast<int>(it - keys_.begin());
}

float AnimationCurve::Evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    if (std::isnan(t)) t = keys_.front().time;
    if (t <= keys_.front().time) return keys_.front().value;
    // Past this point t lies strictly between the first and last key, so both neighbours of the
    // segment exist.
    if (t >= keys_.back().time) return keys_.back().value;
    // First key strictly after t; the segment is [it - 1, it].
    auto it = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float x, const Keyframe& k) { return x < k.time; });
    const Keyframe& a = *(it - 1);
    const Keyframe& b = *it;
    // An infinite tangent on either side makes the segment a step that holds the earlier value
    // until the next key.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    float dt = b.time - a.time;
    float u = (t - a.time) / dt;
    float u2 = u * u;
    float u3 = u2 * u;
    float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    float h10 = u3 - 2.0f * u2 + u;
    float h01 = -2.0f * u3 + 3.0f * u2;
    float h11 = u3 - u2;
    // Tangents are value per unit of time, hence the scaling by dt. Linear(0, 0, 2, 4) at t = 1
    // has slope 2 and u = 0.5: 0.5 + 2 - 0.5 = 2.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine
