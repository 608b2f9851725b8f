#pragma once

#include <cstdint>

namespace engine {

// One seeded source for the whole program, so a run is reproducible from its seed.
// The generator and the range mapping are our own, so results do not depend on the
// standard library's distributions.
class Random {
public:
    static void InitState(std::uint64_t seed);
    // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive].
    static float Range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    static float Value();
    static std::uint64_t NextU64();
};

}  // namespace engine
