/*
 * Draws every number from one shared generator state, seeded with 0 until InitState reseeds it.
 * Each draw advances the stream by one step, except an empty integer range, which takes none, so
 * adding or reordering draws changes the later results.
 */
#include "engine/random.hpp"

namespace engine {
namespace {
// xoshiro128** : small, fast, and its output is fully specified, so runs are
// reproducible across compilers and standard libraries.
struct Xoshiro128 {
    std::uint32_t s[4];
    static std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    std::uint32_t Next() {
        const std::uint32_t result = Rotl(s[1] * 5, 7) * 9;
        const std::uint32_t t = s[1] << 9;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 11);
        return result;
    }
    void Seed(std::uint32_t seed) {
        // splitmix32 spreads a small seed over the whole state
        for (auto& word : s) {
            // The mix is one-to-one and the four inputs differ, so at most one word is 0; an
            // all-zero state would yield zeros forever.
            seed += 0x9E3779B9u;
            std::uint32_t z = seed;
            z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
            z = (z ^ (z >> 13)) * 0xC2B2AE35u;
            word = z ^ (z >> 16);
        }
    }
};
Xoshiro128& Gen() {
    static Xoshiro128 gen = [] {
        Xoshiro128 g{};
        g.Seed(0);
        return g;
    }();
    return gen;
}
}  // namespace

void Random::InitState(std::uint32_t seed) { Gen().Seed(seed); }
std::uint32_t Random::Next() { return Gen().Next(); }

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    // Scales 32 random bits to the span: for Range(0, 10), 0x80000000 gives 5 and 0xFFFFFFFF gives
    // 9.
    const auto pick = (static_cast<std::uint64_t>(Next()) * span) >> 32;
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(pick));
}

// Dividing by 2^32 - 1 lets the largest draw give exactly 1.
float Random::Value() { return static_cast<float>(static_cast<double>(Next()) / 4294967295.0); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace engine
