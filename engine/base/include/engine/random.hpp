#pragma once
// The shared random generator. One stream for the whole game so a run is reproducible from
// its seed. The mapping from generator output to ranges is ours, not the standard library's
// distributions, so the same seed gives the same numbers with any standard library.
#include <cstdint>

namespace engine {

class Random {
public:
    /// Restarts the shared stream from a seed.
    static void InitState(std::uint32_t seed);
    /// Integer in [min, maxExclusive); returns min when the range is empty.
    static int Range(int min, int maxExclusive);
    /// Float in [min, max], both ends included.
    static float Range(float min, float max);
    /// Float in [0, 1], both ends included.
    static float Value();
    /// Raw 32 bits from the stream.
    static std::uint32_t Next();
};

}  // namespace engine
