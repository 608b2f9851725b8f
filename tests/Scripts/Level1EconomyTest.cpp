// The economy and merge loop of the first level, booted from assets/ on a virtual clock
// and played through the input layer: by a script file, and by a player that looks at
// the docks before it drags.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "BootedGame.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameplayController.h"
#include "Scripts/Upgrader.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "front/GameSession.h"
#include "front/headless/HeadlessDriver.h"
#include "support/RemoteConfigFiles.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::PlayerPrefs;
using engine::SceneManager;
using nlohmann::json;

namespace {

// Find's result is used unchecked, so the named object must exist in the active scene when this is
// called.
float LocalZ(const char* name) { return SceneManager::Instance().Find(name)->transform()->localPosition().z; }

// Drops the depth of the projected point. The result is a snapshot: a drag aimed with it goes to
// where the object stood when the drag was set up.
engine::Vector2 ScreenOf(const engine::GameObject& go) {
    const engine::Vector3 p = engine::Camera::main()->WorldToScreenPoint(go.transform()->position());
    return {p.x, p.y};
}

std::vector<Upgrader*> Items() { return SceneManager::Instance().FindObjectsOfType<Upgrader>(); }

using gametest::Reports;

}  // namespace

// The script alone drives the game here; the hook added at boot just samples state, and the checks
// run after the driver has ended.
TEST(Level1EconomyScript, AScriptBuysTheFreeNitroDropsItOnTheCarEarnsBuysAgainAndKeepsItAllOverARelaunch) {
    testsupport::ScopedSdkReset sdk;
    testsupport::ScopedCore core;
    Reports reports;
    testsupport::TempDir data{"level1-economy-script"};
    const auto scriptFile = data.path() / "economy.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the driver opens the file.
    std::ofstream(scriptFile) << "# the first minute of a fresh install\n"
                              << gametest::WaitPastSplash()  // the logo and the splash screen close
                              << "press BuyButton\n"          // free: a nitro in the first dock
                                 "wait 0.2\n"
                                 "drag Dock1 to Car1\n"      // sets the car off
                                 "wait 20\n"                 // ticks of 12
                                 "press BuyButton\n"         // 226
                                 "wait 3\n"
                                 "press IncomeButton\n"      // 30
                                 "wait 1\n"
                                 "relaunch\n"
                                 "wait 1.5\n";               // past the logo: the level runs
    front::HeadlessOptions options;
    options.boot = testsupport::ShippedBuildWithoutInterstitials(data.path());
    options.scriptFile = scriptFile;

    // Overwritten on each frame that has a car, so after the run it holds the last such frame of a
    // launch. The -1 tells a launch that never showed a car from a car without nitro.
    struct Seen {
        float minZ = 0;
        int nitro = -1;
        float money = 0;
        float income = 0;
        std::vector<std::string> docksHeld;
        std::string buyLabel;
    };
    std::vector<Seen> launches;
    front::HeadlessDriver driver(options, std::cout, std::cerr);
    // Called once for each launch. A relaunch makes a new session with its own application, so the
    // hook has to be added again.
    driver.onBoot = [&](front::GameSession& session) {
        launches.emplace_back();
        Seen* seen = &launches.back();
        session.app().AddHook(engine::FramePhase::LateUpdate, [seen] {
            engine::GameObject* car = SceneManager::Instance().Find("Car1");
            // Scenes without the car, such as the start-up ones, leave the sample as it was.
            if (car == nullptr) return;
            seen->minZ = LocalZ("MinPos");
            seen->nitro = car->GetComponent<CarLevelManager>()->nitroLevel;
            seen->money = PlayerPrefs::GetFloat("money", 0);
            // An install that has stored no income reads 12.5; the one upgrade in the script
            // brings it to the 42.5 checked below.
            seen->income = PlayerPrefs::GetFloat("income", 12.5f);
            // Without the clear, the entries of all earlier frames would pile up and the size
            // check below would fail.
            seen->docksHeld.clear();
            for (Upgrader* item : Items()) {
                // An entry joins dock and kind, so comparing the two launches shows that the same
                // kind of item stands in the same dock.
                if (item->targetDock) seen->docksHeld.push_back(item->targetDock->name() + ":" + item->typeString);
            }
            // Shown or not: with a rewarded ad loaded, the buy-with-ad button stands in for a
            // purchase the money cannot pay.
            seen->buyLabel = gametest::AnyObject("SpawnCostText")->GetComponent<engine::Text>()->text;
        });
    };
    ASSERT_EQ(driver.Run(), 0);
    ASSERT_EQ(launches.size(), 2u);

    const Seen& first = launches[0];
    EXPECT_EQ(first.nitro, 1);
    EXPECT_FLOAT_EQ(first.minZ, 5);  // the nitro moved the run window one step ahead
    ASSERT_EQ(first.docksHeld.size(), 1u);  // the nitro went into the car, the second item stands
    // The label names the next price. Free, then 226, then 461 means that both presses of the buy
    // button went through.
    EXPECT_EQ(first.buyLabel, "461 $");
    EXPECT_FLOAT_EQ(first.income, 42.5f);

    // The reports span both launches, so a count of three also shows that the relaunch charges
    // nothing. The free item is reported too, with amount 0, which puts the 226 purchase at index
    // 1.
    const auto transactions = reports.Of("/v3/transaction");
    ASSERT_EQ(transactions.size(), 3u);
    EXPECT_EQ(transactions[0]["amount"], 0);
    EXPECT_EQ(transactions[1]["amount"], -226);
    EXPECT_EQ(transactions[1]["source"], "get_new_item");
    EXPECT_EQ(transactions[2]["amount"], -30);
    EXPECT_EQ(transactions[2]["source"], "upgrade_income");
    const auto upgrades = reports.Of("/v3/event", "upgrade");
    ASSERT_FALSE(upgrades.empty());
    EXPECT_EQ(Reports::StringParam(upgrades[0], "car_nitro_level"), "1");

    // After the relaunch the stored money, part levels and the standing item are back.
    const Seen& second = launches[1];
    EXPECT_EQ(second.nitro, 1);
    EXPECT_FLOAT_EQ(second.minZ, 5);
    EXPECT_EQ(second.docksHeld, first.docksHeld);
    // Not an equality: the car may earn again between the last sample of the first launch and that
    // of the second.
    EXPECT_GE(second.money, first.money);
    EXPECT_FLOAT_EQ(second.income, 42.5f);
}

class Level1Economy : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // session unchecked.
        ASSERT_TRUE(session_.Boot());
        gametest::RunPastSplash(app());
    }
    engine::Application& app() { return session_.app(); }
    engine::GameObject* Find(const char* name) const { return SceneManager::Instance().Find(name); }
    CarLevelManager* car() const { return Find("Car1")->GetComponent<CarLevelManager>(); }
    // Reads the car's level for an item type. A type outside the four yields -1, which fails the
    // later check for level 2 instead of passing unnoticed.
    int PartLevel(Upgrader::UpgraderType type) const {
        switch (type) {
            case Upgrader::UpgraderType::nitro: return car()->nitroLevel;
            case Upgrader::UpgraderType::wheel: return car()->wheelLevel;
            case Upgrader::UpgraderType::engine: return car()->engineLevel;
            case Upgrader::UpgraderType::roller: return car()->rollerLevel;
            default: return -1;
        }
    }
    GameplayController* controller() const { return Find("GameController")->GetComponent<GameplayController>(); }
    float Money() const { return PlayerPrefs::GetFloat("money", 0); }

    // Goes through the input layer at the centre of the button, so the button must be active. The
    // two frames let the click take effect before the caller looks.
    void TapButton(const char* name) {
        engine::Input::Tap(Find(name)->GetComponent<engine::UIElement>()->screenRect().center());
        app().RunFrames(2);
    }
    // The press gets a frame of its own, so that the item is picked up before the pointer moves.
    // Fifteen equal steps follow, one a frame: over 300 pixels that is 20 a step, and the last
    // lands on the target.
    void Drag(engine::Vector2 from, engine::Vector2 to) {
        engine::Input::Press(from);
        app().RunFrames(1);
        for (int i = 1; i <= 15; ++i) {
            engine::Input::Move(from + (to - from) * (static_cast<float>(i) / 15.0f));
            app().RunFrames(1);
        }
        // The pointer rests on the target before it lets go, so the release never shares a frame
        // with the last move.
        app().RunFrames(2);
        engine::Input::Release();
        app().RunFrames(2);
    }
    // Two standing items that merge, if there are.
    static std::pair<Upgrader*, Upgrader*> Pair() {
        const auto items = Items();
        // Starting j after i keeps an item from matching itself and visits a pair once: for three
        // items 0-1, 0-2, 1-2. Kind and level must both agree.
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                if (items[i]->upgraderType == items[j]->upgraderType && items[i]->level == items[j]->level) {
                    return {items[i], items[j]};
                }
            }
        }
        return {nullptr, nullptr};
    }

    testsupport::ScopedSdkReset sdk_;
    testsupport::ScopedCore core_;
    Reports reports_;
    testsupport::TempDir data_{"level1-economy"};
    engine::VirtualClock clock_;
    // Declared last because its initialiser uses the clock and the data directory; it is also
    // destroyed first, while both still exist.
    front::GameSession session_{clock_, testsupport::ShippedBuildWithoutInterstitials(data_.path())};
};

TEST_F(Level1Economy, APlayerBuysMergesToLevelTwoDropsOnTheCarAndTheRunWindowMovesAhead) {
    ASSERT_EQ(SceneManager::Instance().activeSceneName(), "Level1");
    ASSERT_EQ(Find("SpawnCostText")->GetComponent<engine::Text>()->text, "Free");

    TapButton("BuyButton");
    app().RunFrames(1);
    ASSERT_EQ(Items().size(), 1u);
    Upgrader* nitro = Items()[0];
    EXPECT_EQ(nitro->targetDock->name(), "Dock1");
    EXPECT_EQ(nitro->upgraderType, Upgrader::UpgraderType::nitro);
    EXPECT_FLOAT_EQ(LocalZ("MinPos"), 0);
    Drag(ScreenOf(*nitro->gameObject()), ScreenOf(*Find("Car1")));
    ASSERT_EQ(car()->nitroLevel, 1);
    EXPECT_FLOAT_EQ(LocalZ("MinPos"), 5);
    EXPECT_TRUE(Items().empty());

    // Earn and buy until two items match.
    int purchases = 0;
    // The kinds bought are not assumed, so the docks are looked at again after each purchase. The
    // limit of six turns bad luck into a failed assertion below rather than an endless loop.
    while (Pair().first == nullptr && purchases < 6) {
        while (Money() < controller()->spawnCost) app().RunFor(5.0);
        TapButton("BuyButton");
        app().RunFrames(1);
        ++purchases;
    }
    auto [mover, partner] = Pair();
    ASSERT_NE(mover, nullptr) << "no two equal items after " << purchases << " purchases";
    const Upgrader::UpgraderType type = partner->upgraderType;
    // Nothing has been merged so far, so the pair must be at level 1; the checks for level 2 below
    // rest on this.
    ASSERT_EQ(partner->level, 1);

    Drag(ScreenOf(*mover->gameObject()), ScreenOf(*partner->gameObject()));
    app().RunFor(1.0);
    // The dragged item is switched off and the one it was dropped on carries the merged level, so
    // the partner is what gets dragged next.
    EXPECT_FALSE(mover->gameObject()->activeSelf());
    ASSERT_EQ(partner->level, 2);
    EXPECT_EQ(partner->levelText->text, "2");
    // Dropping a part on the car reports an upgrade as well, so the merge is read from the end of
    // the list.
    const auto merges = reports_.Of("/v3/event", "upgrade");
    ASSERT_FALSE(merges.empty());
    EXPECT_EQ(Reports::StringParam(merges.back(), Upgrader::TypeName(type)), "2");

    app().RunFor(2.0);  // the car rests at the near end of its window
    const float nearEnd = LocalZ("MinPos");
    const int carLevel = car()->carLevel;
    const int partBefore = PartLevel(type);
    ASSERT_LT(partBefore, 2);
    // If the pair is nitro, the car already has level 1, so the rise is 1 and the window moves by
    // 5. A part still at 0 rises by 2 and moves it by 10.
    const int rise = 2 - partBefore;  // the part goes up to the item's level
    Drag(ScreenOf(*partner->gameObject()), ScreenOf(*Find("Car1")));
    EXPECT_FALSE(partner->gameObject()->activeSelf());
    EXPECT_EQ(PartLevel(type), 2);
    EXPECT_EQ(car()->carLevel, carLevel + rise);
    EXPECT_FLOAT_EQ(LocalZ("MinPos"), nearEnd + 5.0f * static_cast<float>(rise));
    app().RunFor(3.0);
    EXPECT_FLOAT_EQ(LocalZ("Car1"), nearEnd + 5.0f * static_cast<float>(rise));  // and the car followed it

    const auto transactions = reports_.Of("/v3/transaction");
    // The 1 is the free nitro. Merging items and dropping them on the car add no transaction.
    ASSERT_EQ(transactions.size(), static_cast<std::size_t>(1 + purchases));
    EXPECT_EQ(transactions[1]["amount"], -226);
}
