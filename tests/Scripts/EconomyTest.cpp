// Money, income, the price of merge items and buying them.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EconomyFixture.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/IncomeButton.h"
#include "Scripts/Money.h"
#include "Scripts/MoneyVisual.h"
#include "engine/Animator.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

using cartest::EconomyTest;
using engine::PlayerPrefs;
using nlohmann::json;
using State = CarPositionerScript::CarMoveState;

namespace {

// Scenario helpers for the economy tests. A test puts saved values, remote configuration and the
// fake ads in place, starts the scene, then taps or calls into it and reads back prefs, labels and
// recorded transactions. Stored values such as the balance and SpawnNumber are the inputs, so most
// tests write them before the start.
class MoneyTest : public EconomyTest {
protected:
    // Builds the scene anew on each call, so a table test can call it once per row and a test can
    // call it twice to play a reload. Whatever should affect the start (prefs, stored docks,
    // remote entries, ad availability) has to be set before the call.
    void StartEconomy(int docks = 3) {
        json scene = cartest::BaseScene();
        cartest::AddEconomy(scene, docks);
        Start(scene);
    }
    engine::Button* Button(const std::string& name) const { return Obj(name)->GetComponent<engine::Button>(); }
    // Writes the state directly instead of driving the car off, so a test can switch from idle to
    // earning at an exact moment.
    void SetMoving() { cps()->carMoveState = State::goMin; }
};

}  // namespace

// Displayed amounts are rounded while charged amounts are truncated, so 505.75 shows as 506 but
// converts to 505. The income test further down depends on that difference.
TEST(MoneyFormat, WholeUnitsRoundHalvesAwayFromZeroAndConversionsSaturate) {
    EXPECT_EQ(FormatMoney(226), "226 $");
    EXPECT_EQ(FormatMoney(505.75), "506 $");
    EXPECT_EQ(FormatMoney(12.5), "13 $");
    // Rounding a small negative must not leave a minus sign: the text is "0", not "-0".
    EXPECT_EQ(FormatWhole(-0.4), "0");
    EXPECT_EQ(FormatWhole(1e14), "100000000000000");
    EXPECT_EQ(TruncateToInt32(-30.7), -30);
    EXPECT_EQ(TruncateToInt32(3e9), INT32_MAX);
    EXPECT_EQ(TruncateToInt32(-3e9), INT32_MIN);
    // This is the value a float takes when INT32_MAX is stored in it, one past the integer range,
    // so a saturated balance has to read back as INT32_MAX.
    EXPECT_EQ(TruncateToInt32(2147483648.0), INT32_MAX);
    EXPECT_EQ(TruncateToInt32(std::nan("")), 0);
    EXPECT_EQ(TruncateToInt64(-1e14), -100000000000000LL);
    EXPECT_EQ(TruncateToInt64(1e30), INT64_MAX);
}

// Past the end of the cost list the price is base + increment * n + ratio * n(n+1)/2, with n the
// SpawnNumber. With the built-in 1, 215 and 10, n = 2 gives 1 + 430 + 30 = 461. The list is
// indexed by n itself, so with three entries n = 3 is the first price from the curve. The cap then
// limits the result.
TEST_F(MoneyTest, TheItemPriceFollowsTheCostListThenTheCurveUpToTheCap) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> remote;
        int spawnNumber;
        float price;
        std::string label;
    };
    // The remote row 2, 100, 1 at n = 2 gives 2 + 200 + 3 = 205, a different weight for each term,
    // so mixed-up keys would show. At n = 50000 the product 50000 * 50001 is 2500050000, above
    // INT32_MAX, which is why the triangle number cannot be worked out in 32-bit integers.
    const std::vector<Case> cases = {
        {{}, 0, 0, "Free"},  // the default list is the single entry 0
        {{}, 1, 226, "226 $"},
        {{}, 2, 461, "461 $"},
        {{}, 3, 706, "706 $"},
        {{}, 10, 2701, "2701 $"},
        {{}, 100, 72001, "72001 $"},
        {{{"costs", "5,10,20"}}, 0, 5, "5 $"},
        {{{"costs", "5,10,20"}}, 2, 20, "20 $"},
        {{{"costs", "5,10,20"}}, 3, 706, "706 $"},  // 1 + 215 * 3 + 10 * 6
        {{{"max_cost_value", "500"}}, 3, 500, "500 $"},
        {{{"max_cost_value", "500"}}, 100, 500, "500 $"},
        {{}, 5000000, 1e14f, "100000000000000 $"},  // the built-in cap
        {{{"base_value", "2"}, {"increment", "100"}, {"expo_ratio", "1"}}, 2, 205, "205 $"},
        // Zeros take the built-in values.
        {{{"base_value", "0"}, {"increment", "0"}, {"expo_ratio", "0"}, {"max_cost_value", "0"}}, 10, 2701, "2701 $"},
        // A count too large for the 32-bit triangle number still gives the curve's price.
        {{{"max_cost_value", "1e20"}}, 50000, 1 + 215.0f * 50000 + 10.0f * 1250025000.0f,
         FormatMoney(1 + 215.0f * 50000 + 10.0f * 1250025000.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.spawnNumber << ", " << c.remote.size() << " remote keys");
        PlayerPrefs::DeleteAll();
        // Each row must begin without the entries of the row before it; a leftover "costs" list,
        // for example, would change the price of the rows that expect the curve.
        RemoteConfig::ResetForTests();
        SetRemote(c.remote);
        PlayerPrefs::SetInt("SpawnNumber", c.spawnNumber);
        PlayerPrefs::SetFloat("money", 1e9f);
        StartEconomy();
        EXPECT_FLOAT_EQ(controller()->spawnCost, c.price);
        EXPECT_EQ(Label("BuyCost"), c.label);
        // The two largest prices exceed the balance of 1e9, so those rows also check that the
        // button goes dull while the label still shows the full price.
        EXPECT_EQ(Button("Buy")->interactable, c.price <= 1e9f);
    }
}

// At SpawnNumber 3 the curve would ask 706, so the cap of 500 is what applies, and 1200 - 500
// leaves 700. The balance, the lifetime spending and the transaction must all agree on the capped
// figure.
TEST_F(MoneyTest, ACappedPriceIsChargedExactlyAndReportedAsATransaction) {
    SetRemote({{"max_cost_value", "500"}});
    PlayerPrefs::SetInt("SpawnNumber", 3);
    PlayerPrefs::SetFloat("money", 1200);
    PlayerPrefs::SetInt("fakeLevelNumber", 4);
    StartEconomy();
    TapUI("Buy");
    EXPECT_FLOAT_EQ(Money(), 700);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("total_spend"), 500);
    EXPECT_EQ(PlayerPrefs::GetInt("SpawnNumber"), 4);
    ASSERT_EQ(Transactions().size(), 1u);
    const json t = Transactions().front();
    EXPECT_EQ(t["type"], "money");
    EXPECT_EQ(t["amount"], -500);
    EXPECT_EQ(t["final_amount"], 700);
    EXPECT_EQ(t["source"], "get_new_item");
    EXPECT_EQ(t["level"], 4);
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_EQ(Label("Money"), "700");
}

// Full docks are decided first, then money, then ads: a full area shows "FULL" and no ad button
// even with money and an ad at hand. The ad button replaces the buy button only when the money is
// short and an ad is available.
TEST_F(MoneyTest, TheBuyButtonsFollowMoneyFreeDocksAndAds) {
    struct Case {
        const char* name;
        bool docksFull;
        float money;
        bool adAvailable;
        bool buyShown, buyInteractable, adShown;
        std::string buyLabel, adLabel;
    };
    // SpawnNumber 1: the price is 226.
    const std::vector<Case> cases = {
        {"enough money", false, 226, false, true, true, false, "226 $", ""},
        {"too little, no ad", false, 225, false, true, false, false, "226 $", "226 $"},
        {"too little, an ad", false, 0, true, false, false, true, "226 $", "226 $"},
        {"enough money and an ad", false, 1000, true, true, true, false, "226 $", ""},
        {"docks full", true, 1e6f, true, true, false, false, "FULL", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::DeleteAll();
        PlayerPrefs::SetInt("SpawnNumber", 1);
        PlayerPrefs::SetFloat("money", c.money);
        if (c.docksFull) {
            for (int d = 1; d <= 3; ++d) StoreDock(d, 1, "wheel");
        }
        ads_->available = c.adAvailable;
        StartEconomy();
        EXPECT_EQ(Shown("Buy"), c.buyShown);
        EXPECT_EQ(Button("Buy")->interactable, c.buyInteractable);
        EXPECT_EQ(Shown("BuyAd"), c.adShown);
        EXPECT_EQ(Label("BuyCost"), c.buyLabel);
        EXPECT_EQ(Label("AdCost"), c.adLabel);
    }
}

// The fake starts with no ad available, so the first check leaves the plain buy button showing.
// Only the loaded event can then swap the buttons, which means the controller has to listen for it
// and not just ask for availability when the money changes.
TEST_F(MoneyTest, ARewardedAdThatLoadsAfterThePriceCheckBringsTheBuyWithAdButton) {
    // An idle car with too little money earns nothing: no other price check would come.
    PlayerPrefs::SetInt("SpawnNumber", 1);
    StartEconomy();
    ASSERT_FALSE(Shown("BuyAd"));
    ads_->available = true;
    ads_->Raise(GameAdsEvent::RewardedLoaded);
    EXPECT_TRUE(Shown("BuyAd"));
    EXPECT_FALSE(Shown("Buy"));
}

// SpawnNumber is 0 here, so the price label would read "Free"; the dock check has to take
// precedence over it.
TEST_F(MoneyTest, AFullMergeAreaShowsFullEvenWhenTheNextItemIsFree) {
    for (int d = 1; d <= 3; ++d) StoreDock(d, 1, "wheel");
    StartEconomy();
    EXPECT_EQ(Label("BuyCost"), "FULL");
    EXPECT_FALSE(Button("Buy")->interactable);
}

TEST_F(MoneyTest, TheFirstItemIsFreeGoesToTheFirstDockAndIsANitroTheNextIsDrawn) {
    json scene = cartest::BaseScene();
    cartest::AddEconomy(scene);
    // Naming the third dock as the first one tells the configured field apart from a plain search
    // for a free dock, which could land on "Dock1" by itself.
    for (auto& o : scene["objects"]) {
        if (o["name"] == "Controller") o["components"][0]["firstDock"] = "Dock3";
    }
    // With two drawn types and the nitro maxed out, one candidate is left. That makes the second
    // purchase predictable although its type is drawn at random.
    cartest::ItemFields(scene)["upgradertypeCount"] = 2;
    PlayerPrefs::SetInt("Car1nitrolevel", 4);  // a maxed nitro: drawn items can only be wheels
    PlayerPrefs::SetFloat("money", 300);
    Start(scene);
    ASSERT_EQ(Label("BuyCost"), "Free");

    TapUI("Buy");
    Upgrader* first = ItemIn("Dock3");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->upgraderType, Upgrader::UpgraderType::nitro);  // forced, although the car's nitro is maxed
    EXPECT_EQ(first->typeString, "nitro");
    EXPECT_EQ(first->level, 1);
    EXPECT_EQ(first->transform()->parent(), Obj("Dock3")->transform());
    EXPECT_FALSE(Dock("Dock3")->isEmpty);
    EXPECT_EQ(PlayerPrefs::GetInt("SpawnNumber"), 1);
    EXPECT_FLOAT_EQ(Money(), 300);
    ASSERT_EQ(Transactions().size(), 1u);
    EXPECT_EQ(Transactions()[0]["amount"], 0);
    EXPECT_EQ(Transactions()[0]["final_amount"], 300);
    EXPECT_EQ(Label("BuyCost"), "226 $");
    EXPECT_EQ(Label("Lvl"), "1");

    // The second item is paid for at 226, leaving 300 - 226 = 74, and the next price moves on to
    // 461. Its type now comes from the draw, since the forced nitro applies to the first item
    // only.
    TapUI("Buy");
    ASSERT_EQ(Items().size(), 2u);
    Upgrader* second = Items()[1];
    EXPECT_EQ(second->upgraderType, Upgrader::UpgraderType::wheel);
    EXPECT_EQ(second->typeString, "wheel");
    EXPECT_FLOAT_EQ(Money(), 74);
    EXPECT_EQ(Label("BuyCost"), "461 $");
}

// A refused purchase must leave the balance, the counters and the items as they were, yet still
// bring the buttons up to date, because being called at all means that the screen may have been
// out of date.
TEST_F(MoneyTest, APurchaseThatCannotPlaceOrPayChangesNothingButTheButtons) {
    struct Case {
        const char* name;
        bool docksFull;
        float money;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"no free dock", true, 1e6f, "FULL"},
        {"too little money", false, 100, "226 $"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::DeleteAll();
        // The recorder belongs to the fixture and outlives every restart of the scene, so entries
        // of an earlier row have to go before the transactions are checked.
        sent_.clear();
        PlayerPrefs::SetInt("SpawnNumber", 1);
        PlayerPrefs::SetFloat("money", c.money);
        if (c.docksFull) {
            for (int d = 1; d <= 3; ++d) StoreDock(d, 1, "wheel");
        }
        StartEconomy();
        const std::size_t items = Items().size();
        // A text the game would not write itself, so the later label check passes only if the
        // refused purchase really refreshed it.
        Obj("BuyCost")->GetComponent<engine::Text>()->text = "stale";
        controller()->SpawnUpgrader();  // as a stale button or a bound control would
        Frames(1);
        EXPECT_FLOAT_EQ(Money(), c.money);
        // Checks for the key rather than a value of 0, so even a write of zero spending would fail
        // here.
        EXPECT_FALSE(PlayerPrefs::HasKey("total_spend"));
        EXPECT_TRUE(Transactions().empty());
        EXPECT_EQ(PlayerPrefs::GetInt("SpawnNumber"), 1);
        EXPECT_EQ(Items().size(), items);
        EXPECT_EQ(Label("BuyCost"), c.label);  // refreshed
        EXPECT_FALSE(Button("Buy")->interactable);
    }
}

// The free first item normally goes to the configured first dock. When that dock is occupied it
// must go elsewhere, and it is still forced to be a nitro. The loop at the end makes sure that no
// dock carries two items.
TEST_F(MoneyTest, AfterARestartTheFirstItemGoesToAFreeDockWhenTheFirstDockIsTaken) {
    StoreDock(1, 2, "engine");  // SpawnNumber is back to 0, the first dock still holds its item
    StartEconomy();
    ASSERT_EQ(Label("BuyCost"), "Free");
    TapUI("Buy");
    ASSERT_EQ(Items().size(), 2u);
    EXPECT_EQ(ItemIn("Dock1")->upgraderType, Upgrader::UpgraderType::engine);
    Upgrader* bought = Items()[1];
    ASSERT_TRUE(bought->targetDock);
    EXPECT_NE(bought->targetDock->name(), "Dock1");
    EXPECT_EQ(bought->upgraderType, Upgrader::UpgraderType::nitro);
    for (const char* dock : {"Dock1", "Dock2", "Dock3"}) {
        EXPECT_LE(Obj(dock)->transform()->childCount(), 1) << dock;
    }
}

// Filling the last dock with a random type could leave no pair to merge, so the new item copies
// one of the lowest level instead. For money that is the level 1 digger. A rewarded item passes
// over the digger, finds wheel 2 and nitro 2 tied, and takes the later one.
TEST_F(MoneyTest, TheLastFreeDockGetsACopyOfTheLowestItemAndARewardedOneSkipsBarrierItems) {
    struct Case {
        bool rewarded;
        Upgrader::UpgraderType type;
        int level;
    };
    // Docks 1 to 3 hold wheel 2, nitro 2 and a digger 1; dock 4 is the only free one.
    const std::vector<Case> cases = {
        {false, Upgrader::UpgraderType::digger, 1},
        {true, Upgrader::UpgraderType::nitro, 2},  // the latest of the lowest that is no barrier item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rewarded ? "rewarded" : "money");
        PlayerPrefs::DeleteAll();
        StoreDock(1, 2, "wheel");
        StoreDock(2, 2, "nitro");
        StoreDock(3, 1, "wheel");
        StoreDock(5, 3, "engine");
        StoreDock(6, 3, "engine");
        // Any number above 0 would rule out the free first item; at 7 the curve asks 1 + 1505 +
        // 280 = 1786. So 1e6 brings up the buy button, and a balance of 0 with an ad available
        // brings up the ad button.
        PlayerPrefs::SetInt("SpawnNumber", 7);
        PlayerPrefs::SetFloat("money", c.rewarded ? 0 : 1e6f);
        ads_->available = true;
        StartEconomy(6);
        Frames(1);  // the restored items have started
        // The dock was stored as a wheel and is turned into a digger on the live item, after the
        // restored items have started.
        ItemIn("Dock3")->SetType(Upgrader::UpgraderType::digger);
        if (c.rewarded) {
            TapUI("BuyAd");
            ads_->RaiseShown();
        } else {
            TapUI("Buy");
        }
        Frames(1);
        Upgrader* copy = ItemIn("Dock4");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->upgraderType, c.type);
        EXPECT_EQ(copy->level, c.level);
    }
}

TEST_F(MoneyTest, TheCostListParsesWithAPointInAnyLocaleAndABadPieceCountsAsZero) {
    // A device language with a decimal comma must not change how "1.5" reads.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The returned pointer may refer to storage that the next setlocale call overwrites, so the
    // name is copied before the locale changes.
    const std::string saved = previous != nullptr ? previous : "C";
    const bool commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                             std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    SetRemote({{"costs", "1.5,x,, 20 ,3e2"}});
    StartEconomy();
    // The locale is process-wide, so it is put back as soon as the start has parsed the list,
    // before the checks and the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The five pieces keep their positions, because the index in the list is the item number: "x"
    // and the empty piece become 0 instead of being dropped, and the spaces around 20 are ignored.
    // Those two pieces account for the two errors counted next.
    EXPECT_EQ(controller()->costs, (std::vector<float>{1.5f, 0, 0, 20, 300}));
    EXPECT_EQ(console_.Count(engine::LogType::Error, "is not a number"), 2u);
    EXPECT_EQ(console_.Count(engine::LogType::Log, "Game_Started"), 1u);  // the start went on
    // The first cost is 1.5, and a half rounds away from zero in the label.
    EXPECT_EQ(Label("BuyCost"), "2 $");
    if (!commaLocale) GTEST_LOG_(INFO) << "no decimal-comma locale on this machine; parsed in the default one";
}

// NaN, the negative price and infinity are each reported and replaced by 0. "-0" compares equal to
// 0 and passes without a message, which is why five entries give three errors.
TEST_F(MoneyTest, ACostThatIsNotAFinitePriceOfAtLeastZeroCountsAsZero) {
    SetRemote({{"costs", "NaN,-1000,inf,-0,7"}});
    StartEconomy();
    EXPECT_EQ(controller()->costs, (std::vector<float>{0, 0, 0, 0, 7}));
    EXPECT_EQ(console_.Count(engine::LogType::Error, "is not a number; it counts as 0"), 3u);
    EXPECT_EQ(Label("BuyCost"), "Free") << "the first item stays buyable";
}

// The order of steps is fixed by the rows: a positive amount is multiplied, then it and the
// balance are truncated separately, added and clamped to 32 bits. For example 12.5 at multiplier 2
// gives 25, where truncating first would give 24. The earnings total takes the multiplied amount
// before truncation.
TEST_F(MoneyTest, SetMoneyTruncatesBothSidesCountsPositiveEarningsAndSaturates) {
    struct Case {
        float balance, multiplier, amount;
        std::int32_t after;
        float earned;
    };
    const std::vector<Case> cases = {
        {100, 1, -0.5f, 100, 0},    // the amount truncates to 0
        {0, 1, 12.9f, 12, 12.9f},   // the fraction is lost, but counted as earned
        {100, 1, -30.7f, 70, 0},
        {0, 2, 12.5f, 25, 25},      // the multiplier goes first
        {100, 2, -10, 90, 0},       // spending is never multiplied
        {10.9f, 1, 0, 10, 0},       // a stored fraction is dropped
        {2147483000.0f, 1, 1000, INT32_MAX, 1000},
        {-2147483000.0f, 1, -1000, INT32_MIN, 0},
        {1e12f, 1, 0, INT32_MAX, 0},
        {0, 1, 3e9f, INT32_MAX, 3e9f},
        {0, 1e9f, 10, INT32_MAX, 1e10f},
    };
    // One scene serves all rows, which is what makes the replay count at the end meaningful. The
    // balance is written straight to the prefs between calls, so SetMoney has to read the stored
    // value each time.
    StartEconomy();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.balance << " x" << c.multiplier << " + " << c.amount);
        PlayerPrefs::SetFloat("money", c.balance);
        PlayerPrefs::DeleteKey("total_earn");
        car()->moneyMulitplier = c.multiplier;
        car()->SetMoney(c.amount);
        // A float cannot hold INT32_MAX exactly and rounds it up to 2147483648; the saturating
        // conversion brings it back for the comparison.
        EXPECT_EQ(TruncateToInt32(Money()), c.after);
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("total_earn"), c.earned);
        EXPECT_EQ(Label("Money"), FormatWhole(c.after));
    }
    auto* pop = Obj("MoneyBox")->GetComponent<engine::Animation>();
    EXPECT_EQ(pop->played().size(), cases.size() + 1);  // every change replays it, the start too
}

// The price is the income times a factor. The income starts at 12.5 and the factor at 2.4, which
// gives the 30 on the button. Each purchase adds the current step to the income (12.5 + 30 =
// 42.5), shrinks the step to 95% (30 to 28.5) and raises the factor by 9.5 (2.4 to 11.9), so the
// next price is 42.5 * 11.9 = 505.75.
TEST_F(MoneyTest, IncomeUpgradesRaiseTheIncomeByAShrinkingStepAtAGrowingPrice) {
    PlayerPrefs::SetFloat("money", 10000);
    StartEconomy();
    EXPECT_EQ(Label("IncomeCost"), "30 $");
    EXPECT_TRUE(Button("Income")->interactable);

    TapUI("Income");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("income"), 42.5f);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("incomeMultipler2"), 28.5f);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("incomeMultipler"), 11.9f);
    auto* income = Obj("Income")->GetComponent<IncomeButton>();
    EXPECT_FLOAT_EQ(income->cost, 505.75f);
    EXPECT_EQ(Label("IncomeCost"), "506 $");
    EXPECT_FLOAT_EQ(Money(), 9970);

    TapUI("Income");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("income"), 71);
    EXPECT_NEAR(income->cost, 71 * 21.4f, 1e-3);
    EXPECT_FLOAT_EQ(Money(), 9970 - 505);  // the charge is the truncated price
    // The spending total keeps the unrounded prices, so it runs slightly ahead of what left the
    // balance: 535.75 against 535.
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("total_spend"), 30 + 505.75f);

    const auto transactions = Transactions();
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[0]["amount"], -30);
    EXPECT_EQ(transactions[0]["final_amount"], 9970);
    EXPECT_EQ(transactions[1]["amount"], -505);
    EXPECT_EQ(transactions[1]["final_amount"], 9465);
    EXPECT_EQ(transactions[1]["source"], "upgrade_income");
    const auto upgrades = Events("upgrade");
    ASSERT_EQ(upgrades.size(), 2u);
    EXPECT_DOUBLE_EQ(Param(upgrades[0], "income").get<double>(), 42.5);
    EXPECT_DOUBLE_EQ(Param(upgrades[1], "income").get<double>(), 71);

    // Too little money: the button goes dull and the upgrade does nothing.
    PlayerPrefs::SetFloat("money", 1000);
    // Adding 0 changes no money here; it makes the income button compare its price with the
    // balance that was just written to the prefs.
    car()->SetMoney(0);
    EXPECT_FALSE(Button("Income")->interactable);
    // Called directly because a dull button would not pass a tap on, so the upgrade has to check
    // the money for itself. The next price is 71 * 21.4, about 1519, against a balance of 1000.
    income->SetIncome();
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("income"), 71);
    EXPECT_FLOAT_EQ(Money(), 1000);
}

// The acceleration is added to the factor and the slowdown multiplies the step: 2.4 + 1 = 3.4 and
// 30 * 0.5 = 15. Zero, empty and unreadable values all fall back to the built-in 9.5 and 0.95.
TEST_F(MoneyTest, RemoteIncomeFactorsReplaceTheDefaultsUnlessZero) {
    struct Case {
        std::string acceleration, slowdown;
        float factor, step;  // after one purchase
    };
    const std::vector<Case> cases = {{"1", "0.5", 3.4f, 15}, {"0", "0", 11.9f, 28.5f}, {"", "abc", 11.9f, 28.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acceleration + "/" + c.slowdown);
        PlayerPrefs::DeleteAll();
        RemoteConfig::ResetForTests();
        SetRemote({{"income_button_cost_acceleration", c.acceleration}, {"income_increase_slowdown", c.slowdown}});
        PlayerPrefs::SetFloat("money", 100);
        StartEconomy();
        TapUI("Income");
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("incomeMultipler"), c.factor);
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("incomeMultipler2"), c.step);
    }
}

// A tap truncates the income before the multiplier is applied, so 12.5 earns 12, and 24 when
// boosted. The timed payment works the other way round and gives 25 for the same boost.
TEST_F(MoneyTest, TapsEarnTheWholeIncomeOnlyOffTheMergeAreaAndTheButtonsOnceTheCarMoves) {
    struct Case {
        const char* name;
        bool moving;
        float multiplier;
        bool autoTap;
        std::function<void(MoneyTest&)> tap;
        float earned;
    };
    const std::vector<Case> cases = {
        {"idle car", false, 1, false, [](MoneyTest& t) { t.TapOpenTrack(); }, 0},
        {"moving car", true, 1, false, [](MoneyTest& t) { t.TapOpenTrack(); }, 12},
        {"boosted", true, 2, false, [](MoneyTest& t) { t.TapOpenTrack(); }, 24},
        {"merge area", true, 1, false, [](MoneyTest& t) { t.TapMergeArea(); }, 0},
        {"a button", true, 1, false, [](MoneyTest& t) { t.TapUI("Buy"); }, 0},  // too poor: nothing bought either
        {"auto-tap running", true, 1, true, [](MoneyTest& t) { t.TapOpenTrack(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::DeleteAll();
        // Without this the next item would be free, and the tap on "Buy" would buy it instead of
        // doing nothing.
        PlayerPrefs::SetInt("SpawnNumber", 1);
        StartEconomy();
        if (c.moving) SetMoving();
        car()->moneyMulitplier = c.multiplier;
        car()->autoTap = c.autoTap;
        c.tap(*this);
        Frames(1);
        EXPECT_FLOAT_EQ(Money(), c.earned);
    }
}

// The timed payment hands over 12.5 unrounded and the balance drops the fraction, so the first
// second adds 12. At double income each second adds a whole 25. The earnings total keeps the half:
// 62.5 earned against a balance of 62.
TEST_F(MoneyTest, TheTickPaysTheUnroundedIncomeEverySecondOnceTheCarMoves) {
    StartEconomy();
    RunFor(2.5);
    EXPECT_FLOAT_EQ(Money(), 0);  // idle: nothing
    SetMoving();
    RunFor(1.0);
    EXPECT_FLOAT_EQ(Money(), 12);
    car()->moneyMulitplier = 2;
    RunFor(2.0);
    EXPECT_FLOAT_EQ(Money(), 12 + 25 + 25);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("total_earn"), 12.5f + 25 + 25);
}

TEST_F(MoneyTest, FloatingTextsComeFromAPoolOfFiftyRiseAndReturnAfterHalfASecond) {
    StartEconomy();
    engine::Transform* pool = Obj("Pool")->transform();
    ASSERT_EQ(pool->childCount(), CarLevelManager::kMoneyVisualPoolSize);
    EXPECT_EQ(car()->deactiveMoneyVisuals.size(), 50u);
    for (int i = 0; i < pool->childCount(); ++i) EXPECT_FALSE(pool->GetChild(i)->gameObject()->activeSelf());
    // Counted once the pool has been filled, so the comparison at the end shows that later texts
    // reuse pooled objects and create no new ones.
    const std::size_t objects = engine::SceneManager::Instance().AllObjects().size();

    car()->moneyMulitplier = 2;
    // Showing a text pays nothing by itself; the balance is still 0 when the loop below begins.
    car()->CreateMoneyVisual();
    EXPECT_EQ(car()->deactiveMoneyVisuals.size(), 49u);
    engine::GameObject* shown = nullptr;
    for (int i = 0; i < pool->childCount(); ++i) {
        if (pool->GetChild(i)->gameObject()->activeSelf()) shown = pool->GetChild(i)->gameObject();
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetComponent<engine::Text>()->text, "25 $");
    const float startY = shown->transform()->position().y;
    EXPECT_TRUE(startY == 2.0f) << startY;  // a spawn point's height
    RunFor(0.25);
    // Half a unit in a quarter of a second is a rise of 2 units per second; the tolerance leaves
    // room for whole frames.
    EXPECT_NEAR(shown->transform()->position().y - startY, 0.5f, 0.05f);
    RunFor(0.3);
    EXPECT_FALSE(shown->activeSelf());
    EXPECT_EQ(car()->deactiveMoneyVisuals.size(), 50u);

    // More texts than the pool holds: the money still counts, no text is made.
    SetMoving();
    car()->moneyMulitplier = 1;
    PlayerPrefs::SetFloat("income", 1);
    // No frame runs inside the loop, so no text can return to the pool: the first 50 calls empty
    // it and the last ten find nothing to show. The income of 1 written above then makes the tap
    // worth exactly 1, even with the pool empty.
    for (int i = 0; i < 60; ++i) {
        car()->SetMoney(1);
        car()->CreateMoneyVisual();
    }
    EXPECT_TRUE(car()->deactiveMoneyVisuals.empty());
    EXPECT_FLOAT_EQ(Money(), 60);
    TapOpenTrack();
    EXPECT_FLOAT_EQ(Money(), 61);
    EXPECT_EQ(engine::SceneManager::Instance().AllObjects().size(), objects);
}

// The reward hangs on one handler that is added when the button is tapped and removed when the ad
// shows. A second tap asks for the ad again but must not add a second handler, or one ad would
// grant two items.
TEST_F(MoneyTest, ARewardedItemIsGrantedOnceWhenTheAdShowsHoweverOftenTheButtonWasTapped) {
    PlayerPrefs::SetInt("SpawnNumber", 1);
    PlayerPrefs::SetFloat("money", 50);
    PlayerPrefs::SetInt("fakeLevelNumber", 2);
    ads_->available = true;
    StartEconomy();
    ASSERT_TRUE(Shown("BuyAd"));
    EXPECT_EQ(Label("AdCost"), "226 $");

    TapUI("BuyAd");
    TapUI("BuyAd");  // again before the ad showed
    EXPECT_EQ(ads_->showRequests, 2);
    EXPECT_EQ(ads_->handlerCount(), 1);
    const auto tapped = Events("rw_tapped");
    ASSERT_EQ(tapped.size(), 2u);
    EXPECT_EQ(Param(tapped[0], "source"), "get_item");
    EXPECT_EQ(tapped[0]["level"], 2);
    EXPECT_TRUE(Items().empty());

    ads_->RaiseShown();
    Frames(1);
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_EQ(ads_->handlerCount(), 0);
    ASSERT_EQ(Events("rw_successful").size(), 1u);
    EXPECT_EQ(Param(Events("rw_successful")[0], "source"), "get_item");
    EXPECT_EQ(PlayerPrefs::GetInt("SpawnNumber"), 2);  // rewarded items raise the price too
    EXPECT_EQ(Label("AdCost"), "461 $");
    // A rewarded item leaves the balance alone and records neither a transaction nor any spending,
    // although it raises the next price from 226 to 461.
    EXPECT_FLOAT_EQ(Money(), 50);
    EXPECT_TRUE(Transactions().empty());
    EXPECT_FALSE(PlayerPrefs::HasKey("total_spend"));

    ads_->RaiseShown();  // a later ad for something else grants nothing here
    Frames(1);
    EXPECT_EQ(Items().size(), 1u);
}

// The fake ads object outlives the scene, so a handler left on it would still be called for a
// controller whose level has been replaced. The reload must therefore take the pending handler
// away, and an ad shown afterwards must not put an item into the new level.
TEST_F(MoneyTest, APendingRewardDiesWithItsLevel) {
    ads_->available = true;
    PlayerPrefs::SetInt("SpawnNumber", 1);
    StartEconomy();
    controller()->SpawnUpgraderWithAdd();
    ASSERT_EQ(ads_->handlerCount(), 1);
    StartEconomy();  // the scene reloads before the ad shows
    EXPECT_EQ(ads_->handlerCount(), 0);
    ads_->RaiseShown();
    EXPECT_TRUE(Items().empty());
}
