/*
 * Expands a 64-bit seed into four words of generator state and maps the raw 64-bit draws onto ints
 * and floats. The static Random calls share one global generator, which seeds itself with 0 at the
 * first draw if InitState has not run. DerivedSeed reads only the stored seed and leaves that
 * generator alone, so asking for a derived seed does not shift later draws.
 */
#include "engine/Random.h"

namespace engine {

namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

RandomGenerator g_global;
std::uint64_t g_seed = 0;
bool g_seeded = false;

RandomGenerator& Global() {
    if (!g_seeded) Random::InitState(0);
    return g_global;
}

}  // namespace

void RandomGenerator::Seed(std::uint64_t seed) {
    // SplitMix takes the seed by reference and advances it, so each word comes from a different
    // step.
    for (auto& word : s_) word = SplitMix(seed);
}

std::uint64_t RandomGenerator::NextU64() {
    auto& s = s_;
    const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

int RandomGenerator::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widening before the subtraction avoids int overflow: INT_MIN to INT_MAX gives a span of
    // 4294967295.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    // The limit is a multiple of the span. For a span of 10 it ends in 0 while UINT64_MAX ends in
    // 5, so the top six values are drawn again.
    std::uint64_t r;
    do {
        r = NextU64();
    } while (r >= limit);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(r % span));
}

float RandomGenerator::Value() {
    // 24 random bits over 2^24 - 1 reaches both ends of [0, 1].
    return static_cast<float>(NextU64() >> 40) / 16777215.0f;
}

float RandomGenerator::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

void Random::InitState(std::uint64_t seed) {
    g_global.Seed(seed);
    g_seed = seed;
    g_seeded = true;
}

std::uint64_t Random::Seed() { return g_seed; }

std::uint64_t Random::DerivedSeed(std::string_view stream) {
    // FNV-1a of the name, mixed with the run's seed.
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (unsigned char c : stream) h = (h ^ c) * 0x100000001B3ULL;
    std::uint64_t x = g_seed ^ h;
    return SplitMix(x);
}

std::uint64_t Random::NextU64() { return Global().NextU64(); }
int Random::Range(int minInclusive, int maxExclusive) { return Global().Range(minInclusive, maxExclusive); }
float Random::Value() { return Global().Value(); }
float Random::Range(float minInclusive, float maxInclusive) { return Global().Range(minInclusive, maxInclusive); }

}  // namespace engine
