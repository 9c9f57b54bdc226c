#pragma once
// Small number helpers of the ghost gameplay.

namespace Wispfall {

struct FloatExtensions {
    /// Maps value from the range from1..to1 onto from2..to2, linearly and without clamping.
    static float Remap(float value, float from1, float to1, float from2, float to2) {
        return from2 + (value - from1) / (to1 - from1) * (to2 - from2);
    }
};

}  // namespace Wispfall
