/*
 * Builds post-bid chains from hand-made config slots and checks how the manager prices, loads,
 * retries and disables their units. Each test fills a section, resolves it into an ordered chain
 * through ChainBuilder, and hands the resulting config to a manager. The manager keeps state per
 * unit: last eCPM, retry count, run of failed cycles and current floor multiplier. A recorded eCPM
 * on unit 0 is what gives later units a floor, so tests must feed unit 0 first. Dynamic
 * multipliers move up on a load and down on failures, and can be carried to the next build through
 * a file.
 */
#include "QuorvaneAds/Mediation/Utils/PostBidAdUnitManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../AdsTestSupport.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

namespace {

using Manager = PostBidAdUnitManager;

// The defaults give one retry and a fail limit of 0. That limit matters only when the section
// turns on disabling, where 0 means disabled from the start for every unit but the first.
std::shared_ptr<AdConfig::PostbidAdunitConfig> Slot(double multiplier, int order = 0, int maxRetry = 1,
                                                    int maxFailCycles = 0) {
    auto slot = std::make_shared<AdConfig::PostbidAdunitConfig>();
    slot->enabled = true;
    slot->multiplier = multiplier;
    slot->order = order;
    slot->max_retry = maxRetry;
    slot->max_consecutive_fail_cycles = maxFailCycles;
    return slot;
}

// The order stays 0, so among slots of equal order this one keeps its a, b, c position. The step
// and bound fields set here are what separate it from a fixed Slot.
std::shared_ptr<AdConfig::PostbidAdunitConfig> Dynamic(double multiplier, double min, double max, double up,
                                                       double down, int maxRetry = 1) {
    auto slot = Slot(multiplier, 0, maxRetry);
    slot->min_multiplier = min;
    slot->max_multiplier = max;
    slot->step_up = up;
    slot->step_down = down;
    return slot;
}

struct ChainBuilder {
    std::shared_ptr<AdConfig::PostbidAdunitsConfig> section = std::make_shared<AdConfig::PostbidAdunitsConfig>();
    ChainBuilder() { section->enabled = true; }

    // The section is resolved afresh on every call, so a test can change a slot or the persisted
    // file and build again to see the effect. An empty id drops its slot. If no chain resolves,
    // the null chain yields a config without units instead of an error.
    PostBidConfig Build(const std::string& a = "A", const std::string& b = "B", const std::string& c = "C") const {
        PostbidResolvedChain chain;
        if (!PostbidResolvedChain::TryFromAdChain(section, a, b, c, "postbid_interstitial", chain)) {
            return Manager::BuildConfig(nullptr);
        }
        return Manager::BuildConfig(&chain);
    }
};

// Logged looks for a substring in each line, so expected texts need not include whatever surrounds
// them in the log.
struct PostBidTest : ::testing::Test, adstest::AdsFixture {
    bool Logged(const std::string& text) const {
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// Returns the ids in chain order, so a comparison checks both which slots survived and how they
// were sorted.
std::vector<std::string> Ids(const PostBidConfig& config) {
    std::vector<std::string> ids;
    for (const auto& unit : config.Units) ids.push_back(unit.Id);
    return ids;
}

}  // namespace

TEST_F(PostBidTest, FloorTextsAndMultipliersRoundHalvesAwayFromZeroOnTheExactValue) {
    // Multipliers are kept to four decimals: the fifth digit, 6, lifts 1.2345 to 1.2346.
    EXPECT_EQ(Manager::NormalizeFloorMultiplier(1.23456), 1.2346);
    EXPECT_EQ(Manager::NormalizeFloorMultiplier(1.00005), 1.0001);  // 1.00005 is 1.0000500000000000611...
    EXPECT_EQ(Manager::NormalizeFloorMultiplier(2.00004999), 2.0);
    EXPECT_EQ(Manager::NormalizeFloorMultiplier(-1.23456), -1.23456);  // <= 0 stays
    // Prices get two decimals. 0.125 has an exact binary form and so is a true half that rounds
    // up, while 2.675 and 9.995 below are stored slightly under the half and round down.
    EXPECT_EQ(Manager::FormatFloorPrice(0.125), "0.13");
    EXPECT_EQ(Manager::FormatFloorPrice(3.0), "3.00");
    EXPECT_EQ(Manager::FormatFloorPrice(2.675), "2.67");  // 2.67499999... exactly
    EXPECT_EQ(Manager::FormatFloorPrice(9.995), "9.99");  // 9.99499999... exactly
    EXPECT_EQ(Manager::FormatFloorPrice(9.9951), "10.00");

    ChainBuilder builder;
    builder.section->adunit_a = Slot(1);
    builder.section->adunit_b = Slot(1.5);
    Manager manager(builder.Build(), {});
    auto* first = manager.GetUnit("A");
    auto* second = manager.GetUnit("B");
    // The preset text proves that a refused floor clears the output, so a caller cannot reuse a
    // price left from an earlier unit.
    std::string floor = "stale";
    EXPECT_FALSE(manager.TryGetFloorPrice(second, floor));  // unit 0 has not loaded yet
    EXPECT_EQ(floor, "");
    // The floor of B is the eCPM of unit 0 times B's own multiplier: 2.0 * 1.5 = 3.00.
    manager.UpdateLastEcpm(first, 2.0);
    ASSERT_TRUE(manager.TryGetFloorPrice(second, floor));
    EXPECT_EQ(floor, "3.00");
    EXPECT_FALSE(manager.TryGetFloorPrice(first, floor));  // never a floor for unit 0

    std::vector<std::tuple<std::string, std::string, std::string>> applied;
    std::vector<std::string> loaded;
    manager.OnApplyFloorPrice = [&](const std::string& id, const std::string& key, const std::string& value) {
        applied.emplace_back(id, key, value);
    };
    // Both units reach the load callback, but only B has a floor to apply first. A loads without
    // any OnApplyFloorPrice call, which is why a single entry is expected in applied.
    manager.LoadWithEcpmFloor("A", [&](const std::string& id) { loaded.push_back(id); });
    manager.LoadWithEcpmFloor("B", [&](const std::string& id) { loaded.push_back(id); });
    EXPECT_EQ(loaded, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(applied, (std::vector<std::tuple<std::string, std::string, std::string>>{{"B", "jC7Fp", "3.00"}}));
    // The multiplier used for the load is remembered apart from FloorMultiplier, which may move
    // later.
    EXPECT_EQ(second->LastLoadFloorMultiplier, 1.5);
    EXPECT_TRUE(Logged("Updated eCPM: unit[0] A: 2.0000"));
}

// Sorting goes by the order field and ties keep slot position. A has order 2 while B and C share
// 1, so the chain is B, C, A, and B becomes unit 0 with the exemptions that go with that place.
TEST_F(PostBidTest, TheChainKeepsUsableSlotsInOrderAndMapsTheirLimits) {
    ChainBuilder builder;
    builder.section->disable_unit_after_consecutive_fail_cycles = true;
    builder.section->adunit_a = Slot(-2, 2, 0, 5);
    builder.section->adunit_b = Slot(1.2, 1, -5, 0);
    builder.section->adunit_c = Slot(1.4, 1, 3, 2);
    PostBidConfig config = builder.Build();
    ASSERT_TRUE(config.IsFlowActive());
    EXPECT_EQ(Ids(config), (std::vector<std::string>{"B", "C", "A"}));
    const auto& units = config.Units;
    // The name comes from the slot letter and not from the place in the chain: B sits at index 0
    // and is still adunit_b.
    EXPECT_EQ(units[0].PostbidAdUnitName, "postbid_interstitial_adunit_b");
    EXPECT_EQ(units[0].MaxRetryCount, -1);              // -5: unlimited
    EXPECT_EQ(units[0].MaxConsecutiveFailCycles, -1);   // unit 0 is never disabled
    EXPECT_EQ(units[1].MaxRetryCount, 3);
    EXPECT_EQ(units[1].MaxConsecutiveFailCycles, 2);
    EXPECT_EQ(units[2].MaxRetryCount, 1);               // 0: one retry
    EXPECT_EQ(units[2].FloorMultiplier, 0);             // a negative multiplier
    // The text shows the limits after mapping, not as configured: A was given multiplier -2 and
    // retry 0, and prints as 0 and 1.
    EXPECT_EQ(Manager::DescribeUnits(config),
              "[0]B(mult=1.2,maxRetry=-1,maxConsecFail=-1), [1]C(mult=1.4,maxRetry=3,maxConsecFail=2), "
              "[2]A(mult=0,maxRetry=1,maxConsecFail=5)");

    // A slot without an id, a disabled slot, a disabled section: not in the chain.
    builder.section->adunit_c->enabled = false;
    // B drops out for its empty id and C because it was disabled just above, which leaves A alone.
    EXPECT_EQ(Ids(builder.Build("A", "", "C")), (std::vector<std::string>{"A"}));
    // The one slot with an id is disabled, so nothing is left and the whole flow is off.
    EXPECT_FALSE(builder.Build("", "", "C").PostBidEnabled());
    builder.section->enabled = false;
    EXPECT_FALSE(builder.Build().PostBidEnabled());
    EXPECT_TRUE(builder.Build().Units.empty());
}

// A unit counts as disabled once its failed cycles reach the limit. With a limit of 0 that holds
// at a count of 0, before any load. Unit 0 escapes because its limit is forced to -1.
TEST_F(PostBidTest, AFailLimitOfZeroDisablesEveryLaterUnitFromTheStart) {
    ChainBuilder builder;
    builder.section->disable_unit_after_consecutive_fail_cycles = true;
    builder.section->adunit_a = Slot(1);
    builder.section->adunit_b = Slot(1.2);          // no limit given: 0
    builder.section->adunit_c = Slot(1.2, 0, 1, 2);
    Manager manager(builder.Build(), {});
    EXPECT_FALSE(manager.IsUnitDisabledDueToConsecutiveFails(manager.GetUnit("A")));
    EXPECT_TRUE(manager.IsUnitDisabledDueToConsecutiveFails(manager.GetUnit("B")));
    auto* c = manager.GetUnit("C");
    // C has a limit of 2, so the first failed cycle leaves it usable (1 of 2) and the second
    // disables it.
    manager.AddConsecutiveFailCycle(c);
    EXPECT_FALSE(manager.IsUnitDisabledDueToConsecutiveFails(c));
    manager.AddConsecutiveFailCycle(c);
    EXPECT_TRUE(manager.IsUnitDisabledDueToConsecutiveFails(c));
    EXPECT_TRUE(Logged("Unit[2] C consecutive fail cycles: 2/2"));
    // A recorded eCPM clears the run of failures, which brings a disabled unit back into use.
    manager.UpdateLastEcpm(c, 4);
    EXPECT_FALSE(manager.IsUnitDisabledDueToConsecutiveFails(c));

    // A chain that does not disable units counts nothing.
    builder.section->disable_unit_after_consecutive_fail_cycles = false;
    // Same slots with the flag off: B still has limit 0, yet it is neither counted nor disabled.
    Manager plain(builder.Build(), {});
    plain.AddConsecutiveFailCycle(plain.GetUnit("B"));
    EXPECT_EQ(plain.GetUnit("B")->ConsecutiveFailCycles, 0);
    EXPECT_FALSE(plain.IsUnitDisabledDueToConsecutiveFails(plain.GetUnit("B")));
}

// Four modes come from two flags. fail_apply_next_cycle decides whether a lowered multiplier waits
// for the next cycle (the call answers false) or is retried at once (true). mid_mult_retries
// decides whether the allowed retries are used up before each step down. At the minimum there is
// nothing left to lower, so every mode falls back to plain counting.
TEST_F(PostBidTest, RetryDecisions) {
    struct Case {
        const char* name;
        bool nextCycle, mid;
        double multiplier;            // of unit b, dynamic within [1, 2], steps 0.25, two retries
        std::vector<bool> answers;    // of consecutive HasRetryAttemptsLeft calls
        std::vector<double> multipliers;  // after each call
    };
    // Same-cycle mid, traced from 1.25 with two retries: calls 1 and 2 count at 1.25, call 3
    // lowers to 1, restarts the count and answers true, calls 4 and 5 count at 1, and call 6 is
    // refused. In next-cycle mid the third call lowers 1.5 to 1.25 but answers false, and the
    // fourth counts from one again.
    const std::vector<Case> cases = {
        {"next-cycle above min: step down and fall back", true, false, 1.5, {false, false, true}, {1.25, 1, 1}},
        {"next-cycle mid: count, then step down", true, true, 1.5, {true, true, false, true}, {1.5, 1.5, 1.25, 1.25}},
        {"next-cycle at min: plain counting", true, false, 1, {true, true, false, true}, {1, 1, 1, 1}},
        {"same-cycle above min: retry at once lower", false, false, 1.5, {true, true, true, true, false},
         {1.25, 1, 1, 1, 1}},
        {"same-cycle mid: count, then lower and retry", false, true, 1.25, {true, true, true, true, true, false},
         {1.25, 1.25, 1, 1, 1, 1}},
        {"same-cycle at min: plain counting", false, false, 1, {true, true, false}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainBuilder builder;
        builder.section->fail_apply_next_cycle = c.nextCycle;
        builder.section->mid_mult_retries = c.mid;
        builder.section->adunit_a = Slot(1);
        builder.section->adunit_b = Dynamic(c.multiplier, 1, 2, 0.25, 0.25, 2);
        Manager manager(builder.Build(), {});
        auto* unit = manager.GetUnit("B");
        // Guards the table: were B treated as a fixed unit, every case would degrade to plain
        // counting.
        ASSERT_TRUE(Manager::IsDynamicMultiplierEnabled(unit));
        // The calls share one unit, so each answer depends on the count and multiplier left by the
        // calls before it.
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(manager.HasRetryAttemptsLeft(unit), c.answers[i]) << "call " << i;
            EXPECT_EQ(unit->FloorMultiplier, c.multipliers[i]) << "call " << i;
        }
    }

    // Unit 0 is retried without limit; a fixed unit counts plainly; no unit, no retry.
    ChainBuilder builder;
    // The limit of one retry is set on purpose: fifty granted calls show that unit 0 ignores it.
    builder.section->adunit_a = Slot(1, 0, 1);
    // A configured 0 is mapped to one retry, so B is granted one call and refused the next.
    builder.section->adunit_b = Slot(1.5, 0, 0);
    Manager manager(builder.Build(), {});
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(manager.HasRetryAttemptsLeft(manager.GetUnit("A")));
    auto* b = manager.GetUnit("B");
    EXPECT_TRUE(manager.HasRetryAttemptsLeft(b));
    EXPECT_FALSE(manager.HasRetryAttemptsLeft(b));
    // The refusal itself resets the count, so the next cycle starts with its full number of
    // retries.
    EXPECT_EQ(b->RetryAttempts, 0);
    EXPECT_FALSE(manager.HasRetryAttemptsLeft(nullptr));
    manager.ResetCycle();
    EXPECT_EQ(manager.GetUnit("A")->RetryAttempts, 0);
}

TEST_F(PostBidTest, OnlyAFinitePositiveEcpmIsRecordedAndItMovesTheMultiplierUp) {
    ChainBuilder builder;
    builder.section->adunit_a = Slot(1);
    builder.section->adunit_b = Dynamic(1.5, 1, 1.6, 0.25, 0.25);
    Manager manager(builder.Build(), {});
    auto* b = manager.GetUnit("B");
    // A nonzero count is planted so that a rejected eCPM which wrongly reset it would be noticed.
    b->RetryAttempts = 1;
    for (double bad : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        manager.UpdateLastEcpm(b, bad);
        EXPECT_EQ(b->LastECPM, 0);
        EXPECT_EQ(b->RetryAttempts, 1);
        EXPECT_EQ(b->FloorMultiplier, 1.5);
    }
    // A load raises the multiplier by step_up: 1.5 + 0.25 = 1.75, cut to the maximum of 1.6. It
    // also clears the retry count.
    manager.UpdateLastEcpm(b, 5);
    EXPECT_EQ(b->LastECPM, 5);
    EXPECT_EQ(b->RetryAttempts, 0);
    EXPECT_EQ(b->FloorMultiplier, 1.6);  // clamped at max
    // Unit 0 has no earlier eCPM to beat, so even 0.1 passes.
    EXPECT_TRUE(manager.IsEcpmValid(manager.GetUnit("A"), 0.1));
    EXPECT_FALSE(manager.IsEcpmValid(b, 9));  // unit 0 has no eCPM yet
    manager.UpdateLastEcpm(manager.GetUnit("A"), 4);
    // The comparison is with unit 0's eCPM itself and is strict. B's floor would be 4 * 1.6 = 6.4,
    // yet 4.5 is accepted, while exactly 4 is not.
    EXPECT_TRUE(manager.IsEcpmValid(b, 4.5));
    EXPECT_FALSE(manager.IsEcpmValid(b, 4));
}

// Later units have priority, so the ready scan runs from the end of the chain back to the cycle
// start and no further. Moving the start to C hides a ready B from that scan, though
// GetAnyReadyUnit still finds it.
TEST_F(PostBidTest, TheCycleStartMovesAndBoundsTheReadyScan) {
    ChainBuilder builder;
    builder.section->adunit_a = Slot(1);
    builder.section->adunit_b = Slot(1.2);
    builder.section->adunit_c = Slot(1.2);
    Manager manager(builder.Build(), {});
    std::set<std::string> ready = {"A", "B"};
    const auto isReady = [&](const std::string& id) { return ready.count(id) > 0; };
    EXPECT_EQ(manager.GetHighestPriorityReadyUnit(isReady)->Id, "B");
    manager.SetCycleStartUnit("C");
    // GetFirstUnit follows the moved start, whereas GetChainFirstUnit stays with index 0.
    EXPECT_EQ(manager.GetFirstUnit()->Id, "C");
    EXPECT_EQ(manager.GetChainFirstUnit()->Id, "A");
    EXPECT_EQ(manager.GetHighestPriorityReadyUnit(isReady), nullptr);
    EXPECT_EQ(manager.GetAnyReadyUnit(isReady)->Id, "B");
    EXPECT_EQ(manager.GetAnyReadyUnit(nullptr), nullptr);
    // An unknown id leaves the start where it was, at index 2.
    manager.SetCycleStartUnit("unknown");
    EXPECT_EQ(manager.CycleStartIndex(), 2);
    EXPECT_TRUE(Logged("Next cycle will start from unit[2] C"));
    // Neighbour lookups do not wrap around: past either end the result is null.
    EXPECT_EQ(manager.GetNextUnit(manager.GetUnit("C")), nullptr);
    EXPECT_EQ(manager.GetPreviousUnit(manager.GetUnit("A")), nullptr);
    // Even with the cycle starting at C, being first means being at index 0 of the chain.
    EXPECT_TRUE(manager.IsFirstUnit("A"));
    EXPECT_FALSE(manager.IsFirstUnit("B"));
}

TEST_F(PostBidTest, APersistedMultiplierCarriesToTheNextRunAndABadFileIsEmptied) {
    // The file name drops the adunit part and moves the postbid prefix in front, so it depends on
    // the placement and slot letter and not on the ad unit id.
    EXPECT_EQ(Manager::GetDynamicFloorMultiplierFileName("postbid_interstitial_adunit_b"),
              "postbid_dynamic_multiplier_interstitial_b");
    ChainBuilder builder;
    builder.section->persist_dynamic_multiplier = true;
    builder.section->adunit_a = Slot(1);
    builder.section->adunit_b = Dynamic(1.5, 1, 3, 0.12346, 0.5);
    const std::string file = "postbid_dynamic_multiplier_interstitial_b";
    {
        Manager first(builder.Build(), {});
        // The new multiplier is written during this call, so it is already on disk while the
        // manager still lives.
        first.UpdateLastEcpm(first.GetUnit("B"), 2);
        EXPECT_EQ(Utils::ReadFromFile(file), "1.6235");  // 1.62346 to 4 decimals
    }
    // Building the config is what reads the file, so the stored value replaces the configured 1.5
    // before any manager exists.
    EXPECT_EQ(builder.Build().Units[1].FloorMultiplier, 1.6235);

    // 3.5 exceeds the maximum of 3, 0 and -2 lie below the minimum, and the rest are not numbers
    // with a decimal point. Each gives back the configured start, and the file is emptied so the
    // bad text is not met again.
    for (const char* bad : {"3.5", "0", "   ", "1,5", "abc", "-2"}) {
        SCOPED_TRACE(bad);
        Utils::SaveToFile(file, bad);
        EXPECT_EQ(builder.Build().Units[1].FloorMultiplier, 1.5);
        EXPECT_EQ(Utils::ReadFromFile(file), "");
    }
    // Surrounding blanks and a line break are accepted around a valid number.
    Utils::SaveToFile(file, " 2.25\n");
    EXPECT_EQ(builder.Build().Units[1].FloorMultiplier, 2.25);

    // A stored value below the minimum of a clamped start multiplier is refused too.
    builder.section->adunit_b = Dynamic(0.5, 1, 3, 0.25, 0.25);
    Utils::SaveToFile(file, "0.9");
    // The start of 0.5 is first raised to the minimum of 1, and that is also the fallback once 0.9
    // is refused.
    EXPECT_EQ(builder.Build().Units[1].FloorMultiplier, 1);
}

TEST_F(PostBidTest, RandomLoadAndFailSequencesKeepTheMultiplierInBoundsAndEndEveryCycle) {
    // The fixed seed repeats the same draws for one build, so a reported run can be reproduced.
    std::mt19937_64 random(20261226);
    std::uniform_real_distribution<double> real(0, 1);
    for (int run = 0; run < 200; ++run) {
        ChainBuilder builder;
        builder.section->fail_apply_next_cycle = real(random) < 0.5;
        builder.section->mid_mult_retries = real(random) < 0.5;
        const double min = 0.5 + real(random);
        // The extra 0.01 keeps the range from collapsing, so the two bounds stay apart even after
        // rounding to four decimals.
        const double max = min + 0.01 + 2 * real(random);
        // The start ranges from 0.5 below the minimum to 0.5 above the maximum, so clamping at
        // build time is covered too.
        const double start = min - 0.5 + (max - min + 1) * real(random);
        // The cast truncates, giving 0 to 3 retries, where 0 is mapped to one.
        const int maxRetry = static_cast<int>(real(random) * 4);
        builder.section->adunit_a = Slot(1);
        builder.section->adunit_b = Dynamic(start, min, max, 0.01 + real(random), 0.01 + real(random), maxRetry);
        Manager manager(builder.Build(), {});
        auto* unit = manager.GetUnit("B");
        // The bounds are rounded like the multiplier itself. A minimum of 0.73214 is held as
        // 0.7321, which would fail against the raw value.
        const double lo = Manager::NormalizeFloorMultiplier(min);
        const double hi = Manager::NormalizeFloorMultiplier(max);
        for (int step = 0; step < 60; ++step) {
            ASSERT_GE(unit->FloorMultiplier, lo);
            ASSERT_LE(unit->FloorMultiplier, hi);
            // About two steps in five are loads, which may only keep or raise the multiplier. The
            // others run a failing cycle to its end.
            if (real(random) < 0.4) {
                const double before = unit->FloorMultiplier;
                manager.UpdateLastEcpm(unit, 0.1 + 10 * real(random));
                ASSERT_GE(unit->FloorMultiplier, before);
            } else {
                // A cycle of failures ends: a bounded number of retries, then false.
                int calls = 0;
                while (manager.HasRetryAttemptsLeft(unit)) ASSERT_LT(++calls, 1000) << "run " << run;
            }
        }
    }
}
