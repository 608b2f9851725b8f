#pragma once

#include <cstdint>
#include <string>

// Lexicographically sortable unique ids: 26 characters of Crockford's base 32, the
// first 10 the creation time (48 bits of Unix ms from the engine's UTC clock), the
// other 16 random (80 bits from the system's secure generator). Ids made in later
// milliseconds sort after earlier ones. Main thread (the clock); nothing here throws.
class Ulid {
public:
    static constexpr const char* Alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    static constexpr std::size_t Length = 26;

    static std::string NewUlid();
    // The same for a given time; times outside 0 .. 2^48 - 1 ms are clamped into it.
    static std::string NewUlid(std::int64_t unixMs);
};
