#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// A seeded generator (xoshiro256** seeded through splitmix64) with our own range
// mapping, so results do not depend on the standard library's distributions. Display
// effects hold one of their own, so that what they draw never shifts the game's draws.
class RandomGenerator {
public:
    explicit RandomGenerator(std::uint64_t seed = 0) { Seed(seed); }
    void Seed(std::uint64_t seed);
    // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    float Value();
    std::uint64_t NextU64();

private:
    std::uint64_t s_[4] = {};
};

// One seeded source for the whole program, so a run is reproducible from its seed.
class Random {
public:
    static void InitState(std::uint64_t seed);
    // The seed of the last InitState (0 before any).
    static std::uint64_t Seed();
    // A seed of its own for a generator named `stream`, derived from the run's seed:
    // the same run gives the same one, and different names different ones.
    static std::uint64_t DerivedSeed(std::string_view stream);
    // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive].
    static float Range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    static float Value();
    static std::uint64_t NextU64();
};

}  // namespace engine
