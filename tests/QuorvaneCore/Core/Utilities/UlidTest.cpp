/*
 * Tests identifiers whose first 10 characters encode a time in milliseconds and whose remaining 16
 * are random. A virtual clock behind an engine Application drives the time, so the encoded value
 * and the sort order can be checked exactly.
 */
#include "QuorvaneCore/Core/Utilities/Ulid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Application.h"
#include "engine/Clock.h"

namespace {

// The time the first 10 characters encode.
std::int64_t TimeOf(const std::string& ulid) {
    // Reads the characters as base-32 digits, most significant first, where a digit's value is its
    // position in the alphabet.
    const std::string alphabet = Ulid::Alphabet;
    std::int64_t time = 0;
    for (std::size_t i = 0; i < 10; ++i) time = time * 32 + static_cast<std::int64_t>(alphabet.find(ulid[i]));
    return time;
}

}  // namespace

TEST(UlidTest, IdsAre26CharactersOfTheAlphabetCarryTheClocksTimeAndSortByIt) {
    engine::VirtualClock clock;
    engine::Application app{clock};
    std::vector<std::string> ids;
    std::vector<std::int64_t> times;
    std::int64_t now = clock.UtcNowMs();
    // The steps of 1, 2 and 3 milliseconds add up to 79 over 40 rounds. The lowest character
    // covers 32, so it carries more than once, which is where an error in sorting would show.
    for (int i = 0; i < 40; ++i) {
        // One to three milliseconds apart, across a carry of the lowest time character.
        now += 1 + i % 3;
        clock.SetUtcNowMs(now);
        times.push_back(Utils::Timestamp());
        ids.push_back(Ulid::NewUlid());
    }
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string& id = ids[i];
        ASSERT_EQ(id.size(), Ulid::Length);
        EXPECT_EQ(id.find_first_not_of(Ulid::Alphabet), std::string::npos) << id;
        EXPECT_EQ(TimeOf(id), times[i]);
        if (i > 0) {
            EXPECT_LT(times[i - 1], times[i]);
            EXPECT_LT(ids[i - 1], id);
        }
        distinct.insert(id.substr(10));
    }
    EXPECT_EQ(distinct.size(), ids.size());  // the random parts differ

    // The 48-bit time field at both ends.
    EXPECT_EQ(Ulid::NewUlid(0).substr(0, 10), "0000000000");
    // Times below 0 count as 0, and times above 48 bits as the largest one. That value has 48 one
    // bits: nine characters of 5 bits take 45, and the 3 left over make the leading 7.
    EXPECT_EQ(Ulid::NewUlid(-5).substr(0, 10), "0000000000");
    EXPECT_EQ(Ulid::NewUlid((std::int64_t{1} << 48) - 1).substr(0, 10), "7ZZZZZZZZZ");
    EXPECT_EQ(Ulid::NewUlid(std::int64_t{1} << 60).substr(0, 10), "7ZZZZZZZZZ");
}
