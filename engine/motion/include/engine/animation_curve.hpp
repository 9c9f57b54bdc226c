#pragma once
// A designer-authored curve: keyframes joined by cubic Hermite segments, the way curve editors
// store them (each key has an incoming and an outgoing slope). Used for custom tween eases
// and for any "value over fraction" table a designer draws.
#include <initializer_list>
#include <vector>

#include "engine/object_memory.hpp"

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;   ///< slope (value per unit time) arriving at the key
    float outTangent = 0.0f;  ///< slope (value per unit time) leaving the key
};

class AnimationCurve {
  public:
    // In the object memory: a curve mostly lives in a component, which evaluates it every frame.
    using KeyList = std::vector<Keyframe, ObjectMemory::Allocator<Keyframe>>;

    AnimationCurve() = default;
    /// Curve through the given keys (sorted by time here; a later key at an equal time replaces the earlier).
    AnimationCurve(std::initializer_list<Keyframe> keys);
    /// Curve through the given keys (sorted by time here).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    /// Straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    /// S-shaped curve from (t0, v0) to (t1, v1) with flat ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    /// A single flat value over [t0, t1].
    static AnimationCurve Constant(float t0, float t1, float value);

    /// Value at time t; before the first key the first value, after the last key the last value,
    /// 0 for an empty curve. An infinite tangent on either side of a segment holds its start value.
    float Evaluate(float t) const;
    /// Adds a key in time order; returns its index.
    int AddKey(const Keyframe& key);
    /// The keys in time order.
    const KeyList& Keys() const { return keys_; }
    /// Number of keys.
    int Length() const { return static_cast<int>(keys_.size()); }

  private:
    void SortKeys();
    KeyList keys_;
};

}  // namespace engine
