/*
 * Checks the stored counters against a clock the test controls: what opening a session resets, how
 * the daily count turns over, and how values are written and logged. The first GetInstance call
 * opens the session, so stored values it should find are put in place before it.
 */
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "../EventTestSupport.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/PlayerPrefs.h"

using engine::LogType;
using engine::PlayerPrefs;

namespace {

struct MetaDataTest : ::testing::Test, coretest::SdkFixture {};

}  // namespace

// Without a compile error this test would not exist: only int, float and text are stored.
template <typename T>
concept Storable = requires(MetaDataUtils& m, T v) { m.SetToPrefs<T>("k", v); };
// Works only while SetToPrefs limits T in its declaration; a limit inside the body would make
// every type look storable.
static_assert(Storable<int> && Storable<float> && Storable<std::string>);
static_assert(!Storable<double> && !Storable<bool> && !Storable<long>);

TEST_F(MetaDataTest, CreatingStartsASessionAndTheDailyCountFollowsTheLocalDate) {
    PlayerPrefs::SetInt(MetaDataKeys::KeySessionLevelStartCount, 5);
    PlayerPrefs::SetInt(MetaDataKeys::KeyTotalSessionCount, 9);
    PlayerPrefs::SetFloat(MetaDataKeys::KeyTotalAdLtv, 2.5f);
    clock.SetUtcNowMs(1798761600000LL);  // 2027-01-01 00:00 UTC
    clock.SetUtcOffsetMinutes(120);

    MetaDataUtils& meta = MetaDataUtils::GetInstance();
    EXPECT_EQ(meta.GetSessionLevelStartCount(), 0);
    // The session counter is removed, not set to zero, while the total goes on from 9 to 10.
    EXPECT_FALSE(PlayerPrefs::HasKey(MetaDataKeys::KeySessionLevelStartCount));
    EXPECT_EQ(meta.GetTotalSessionCount(), 10);
    EXPECT_EQ(meta.GetDailySessionCount(), 1);
    EXPECT_EQ(meta.GetLastRecordedDate(), "20270101");
    // Session revenue is the total minus the total at the session's start: 2.5 - 2.5, then 3.0 -
    // 2.5.
    EXPECT_FLOAT_EQ(meta.GetSessionAdLtv(), 0.0f);
    PlayerPrefs::SetFloat(MetaDataKeys::KeyTotalAdLtv, 3.0f);
    EXPECT_FLOAT_EQ(meta.GetSessionAdLtv(), 0.5f);

    meta.IncrementDailySessionCount();
    EXPECT_EQ(meta.GetDailySessionCount(), 2);
    // 22:00 UTC is already the next day two hours east.
    clock.SetUtcNowMs(1798761600000LL + 22 * 3600 * 1000LL);
    meta.IncrementDailySessionCount();
    // A new local date starts the count at 1 again instead of going on to 3.
    EXPECT_EQ(meta.GetDailySessionCount(), 1);
    EXPECT_EQ(meta.GetLastRecordedDate(), "20270102");
}

TEST_F(MetaDataTest, WritesAreLoggedAndCountersDoNotOverflow) {
    QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    MetaDataUtils& meta = MetaDataUtils::GetInstance();
    // Creating the bookkeeping also writes values; clearing here leaves only the two writes below.
    console.Clear();
    meta.SetToPrefs<int>("k", 5);
    meta.SetToPrefs<std::string>("t", "v");
    EXPECT_EQ(console.Texts(LogType::Log),
              (std::vector<std::string>{"<OFFER> Setintwith key: k and value: 5",
                                        "<OFFER> Setstringwith key: t and value: v"}));
    EXPECT_EQ(meta.GetFromPrefs<int>("k", 0), 5);
    EXPECT_EQ(meta.GetFromPrefs<std::string>("missing", "d"), "d");

    // A key not stored yet counts from 0, and one at the largest int stays there.
    meta.IncrementByOne("fresh");
    EXPECT_EQ(PlayerPrefs::GetInt("fresh", -1), 1);
    PlayerPrefs::SetInt("top", INT32_MAX);
    meta.IncrementByOne("top");
    EXPECT_EQ(PlayerPrefs::GetInt("top", 0), INT32_MAX);
}
