// The rewarded offers of the level flow (the end-level money multiplier and the
// item-level offer) and the play-time and watched-ad reports, against ads the test controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EconomyFixture.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/FacebookSendEvnt.h"
#include "Scripts/GameManager.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "platform/AdjustStandIn.h"
#include "platform/SocialAppEvents.h"

using cartest::EconomyTest;
using engine::PlayerPrefs;
using nlohmann::json;

namespace {

// Drives the rewarded offers and the ad and play-time reports by raising ad events by hand, then
// reads back PlayerPrefs, the recorded events and the scene objects. The ads_ double is the hinge
// of every offer case: available decides whether an offer can be taken, handlerCount() tells how
// many rewards are pending, and RaiseShown() delivers them. Remote values, stored docks and
// counters are written before the scene starts, because the managers pick them up from there. The
// play-time cases have their own fixture with a tracker component and look at recorded app events
// and attribution calls instead.
class AdOffersTest : public EconomyTest {
protected:
    // A car scene with the economy and the level-flow manager with its multiplier
    // button and offer panel; docks 1..filled hold level-1 wheels.
    void StartFlow(int filled = 0) {
        // The manager outlives scene loads: a case's fresh scene needs a fresh one.
        if (GameManager* old = Manager()) {
            // The frame after the destroy lets it be carried out before the new scene brings its
            // own manager; otherwise Manager() could still return the old one.
            engine::SceneManager::Instance().Destroy(old->gameObject());
            Frames(1);
        }
        // Docks are stored before Start so that the scene restores them as items; with filled at 0
        // nothing is stored.
        for (int d = 1; d <= filled; ++d) StoreDock(d, 1, "wheel");
        // Only a default: a case that wrote SpawnNumber before calling StartFlow keeps its own
        // value.
        if (!PlayerPrefs::HasKey("SpawnNumber")) PlayerPrefs::SetInt("SpawnNumber", 5);
        json scene = cartest::BaseScene();
        cartest::AddEconomy(scene);
        cartest::AddGameManager(scene);
        // Both objects start inactive, so a later Shown() can only be true if something switched
        // them on.
        scene["objects"].push_back({{"name", "Multiplier"}, {"active", false}});
        scene["objects"].push_back({{"name", "Offer"}, {"active", false}});
        // The two references are written into the first component of "GM", so the manager has to
        // stay at components[0] there.
        for (auto& o : scene["objects"]) {
            if (o["name"] == "GM") {
                o["components"][0]["multiplierButton"] = "Multiplier";
                o["components"][0]["upgradermultiplierOffer"] = "Offer";
            }
        }
        Start(scene);
        Frames(1);
    }
    // Looked up on each call instead of being cached, since StartFlow replaces the manager; null
    // when there is none.
    static GameManager* Manager() { return engine::SceneManager::Instance().FindObjectOfType<GameManager>(); }
    // A missing event gives an empty string, so the comparison with a source name fails cleanly
    // instead of reading past the end.
    std::string SourceOf(const std::string& type, std::size_t index = 0) const {
        const auto events = Events(type);
        return index < events.size() ? Param(events[index], "source").get<std::string>() : "";
    }
};

TEST_F(AdOffersTest, TheEndLevelMultiplierPaysBalanceTimesFactorAndLoadsTheNextLevel) {
    struct Case {
        const char* name;
        float carMultiplier;
        float expected;
    };
    // The car's multiplier scales only the money added, not the balance: 1000 + 1000 × (3 − 1) × 1
    // = 3000, and 1000 + 1000 × (3 − 1) × 2 = 5000.
    for (const Case& c : {Case{"plain", 1, 3000}, Case{"with the income boost", 2, 5000}}) {
        SCOPED_TRACE(c.name);
        // Without this the second pass would read the first pass's events, as SourceOf takes index
        // 0 and rw_successful must occur exactly once.
        sent_.clear();
        PlayerPrefs::DeleteAll();
        SetRemote({{"endlevel_multiplier", "3"}});
        ads_->available = true;
        StartFlow();
        // Written after the start so that the balance is exactly 1000 when the level ends.
        PlayerPrefs::SetFloat("money", 1000);
        car()->moneyMulitplier = c.carMultiplier;
        Manager()->Success();
        ASSERT_TRUE(Shown("Multiplier"));
        Manager()->EndLevlMultiplierAddToShown();
        Manager()->EndLevlMultiplierAddToShown();  // tapped again before the ad showed
        EXPECT_FALSE(Shown("Multiplier"));
        // Two taps must leave one handler; a second one would pay the reward twice. The balance
        // stays at 1000 until the ad has shown.
        EXPECT_EQ(ads_->handlerCount(), 1);
        EXPECT_EQ(SourceOf("rw_tapped"), "endlevel_money_multiplier");
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("money", 0), 1000);

        // The shown event is what pays. The handler is gone afterwards, so a later rewarded ad
        // cannot pay for this level again.
        ads_->RaiseShown();
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("money", 0), c.expected);
        EXPECT_EQ(SourceOf("rw_successful"), "endlevel_money_multiplier");
        EXPECT_EQ(Events("rw_successful").size(), 1u);
        EXPECT_EQ(ads_->handlerCount(), 0);
        EXPECT_FALSE(Shown("SuccessMenu"));  // the next level is loading
    }
}

TEST_F(AdOffersTest, AFactorOfOneOrLessKeepsTheMultiplierHidden) {
    // By the same arithmetic a factor of 1 would add nothing and 0.5 would take 500 from a balance
    // of 1000, so these values switch the offer off even with both kinds of ad ready.
    for (const char* factor : {"1", "0", "0.5"}) {
        SCOPED_TRACE(factor);
        PlayerPrefs::DeleteAll();
        SetRemote({{"endlevel_multiplier", factor}});
        ads_->available = true;
        ads_->interstitialReady = true;
        StartFlow();
        Manager()->LoadReachedLevel();
        EXPECT_FALSE(Shown("Multiplier"));
        Manager()->Success();
        EXPECT_FALSE(Shown("Multiplier"));
        // Calls the button's action although the button is hidden: the action itself must also
        // refuse, with no ad request and no handler left waiting.
        Manager()->EndLevlMultiplierAddToShown();
        EXPECT_EQ(ads_->showRequests, 0);
        EXPECT_EQ(ads_->handlerCount(), 0);
    }
}

TEST_F(AdOffersTest, TheItemOfferRaisesEveryLevelOneItemAndLaterItemsStartAtLevelTwo) {
    ads_->available = true;
    StartFlow(3);
    Manager()->OfferLevelMultiplier();
    ASSERT_TRUE(Shown("Offer"));
    Manager()->AddRewardedShownForUpgraderMultiplier();
    Manager()->AddRewardedShownForUpgraderMultiplier();
    EXPECT_EQ(ads_->handlerCount(), 1);
    EXPECT_EQ(SourceOf("rw_tapped"), "item_multiplier_offer");
    ads_->RaiseShown();
    Frames(1);
    EXPECT_FALSE(Shown("Offer"));
    // The stored spawn level is what carries the bonus over to items bought later; the loop below
    // checks the items already on the docks.
    EXPECT_EQ(PlayerPrefs::GetInt("upgraderSpawnLevel", 1), 2);
    EXPECT_EQ(SourceOf("rw_successful"), "item_multiplier_offer");
    ASSERT_EQ(Items().size(), 3u);
    for (Upgrader* item : Items()) EXPECT_EQ(item->level, 2);
    const auto upgrades = Events("upgrade");
    // The level travels as text, hence the comparison with "2". Each of the three wheels must send
    // its own event, not one for the whole offer.
    int wheelUpgrades = 0;
    for (const auto& e : upgrades) {
        if (Param(e, "wheel") == "2") ++wheelUpgrades;
    }
    EXPECT_EQ(wheelUpgrades, 3);
    EXPECT_EQ(ads_->handlerCount(), 0);
}

TEST_F(AdOffersTest, TheItemOfferWithoutAnAdDoesNothingAndDecliningDropsThePendingReward) {
    StartFlow(1);
    Manager()->OfferLevelMultiplier();
    Manager()->AddRewardedShownForUpgraderMultiplier();  // no ad available
    EXPECT_EQ(ads_->showRequests, 0);
    EXPECT_TRUE(Events("rw_tapped").empty());

    ads_->available = true;
    // The refused tap left nothing behind, so the same call now registers exactly one handler.
    Manager()->AddRewardedShownForUpgraderMultiplier();
    EXPECT_EQ(ads_->handlerCount(), 1);
    // Declining has to remove the handler as well as hide the panel; otherwise the ad raised below
    // would still lift the item to level 2.
    Manager()->UpgraderMuliplierOfferDenied();
    EXPECT_FALSE(Shown("Offer"));
    EXPECT_EQ(ads_->handlerCount(), 0);
    ads_->RaiseShown();
    Frames(1);
    EXPECT_EQ(Items()[0]->level, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("upgraderSpawnLevel", 1), 1);
}

TEST_F(AdOffersTest, WhileSpawnNumberEqualsTheOfferCountEveryStartingItemShowsTheOfferAgain) {
    SetRemote({{"level_2_offer_after_spawns", "4"}});
    // Set before StartFlow, whose default of 5 would miss the offer count of 4.
    PlayerPrefs::SetInt("SpawnNumber", 4);
    StartFlow(2);  // both restored items start at the offer count
    EXPECT_TRUE(Shown("Offer"));
    Manager()->UpgraderMuliplierOfferDenied();
    EXPECT_FALSE(Shown("Offer"));
    // The balance is raised so that a lack of money cannot stop the spawn that moves the counter.
    PlayerPrefs::SetFloat("money", 1e6f);
    controller()->SpawnUpgrader();  // moves SpawnNumber past the count
    Frames(1);
    EXPECT_FALSE(Shown("Offer"));
}

}  // namespace

namespace {

class PlayTimeTest : public EconomyTest {
protected:
    // The tracker belongs to the started scene, so a case that starts another scene has to use the
    // newly returned pointer.
    FacebookSendEvnt* StartTracker() {
        json scene = cartest::BaseScene();
        scene["objects"].push_back({{"name", "Tracker"}, {"components", {{{"type", "FacebookSendEvnt"}}}}});
        Start(scene);
        return engine::SceneManager::Instance().FindObjectOfType<FacebookSendEvnt>();
    }
    std::vector<platform::RecordedCall> AppEvents() const {
        return platform::SocialAppEvents().CallsOf("LogAppEvent");
    }
    // The app-event recorder is shared by all cases, so calls left by an earlier one are dropped
    // here.
    void SetUp() override {
        EconomyTest::SetUp();
        platform::SocialAppEvents().ClearRecords();
    }
};

TEST_F(PlayTimeTest, TheFourthRewardedAdAndTheTenthInterstitialAreReportedAndTheFifthRewardedIsNot) {
    // Counting goes on from the stored values: rewarded ads run 3, 4 (reported), 5 (silent), and
    // interstitials 8, 9 (silent), 10 (reported).
    PlayerPrefs::SetInt("rewardedWatched", 3);
    PlayerPrefs::SetInt("InterWatched", 8);
    StartTracker();
    Frames(1);
    ads_->Raise(GameAdsEvent::RewardedShown);
    ads_->Raise(GameAdsEvent::RewardedShown);
    ads_->Raise(GameAdsEvent::InterstitialShown);  // the ninth
    ads_->Raise(GameAdsEvent::InterstitialShown);
    EXPECT_EQ(PlayerPrefs::GetInt("rewardedWatched", 0), 5);
    EXPECT_EQ(PlayerPrefs::GetInt("InterWatched", 0), 10);
    // The value sent is the counter as a double. The interstitial event is named
    // "intersititialWatched" while its stored key is "InterWatched", so the two names cannot be
    // swapped.
    EXPECT_EQ(AppEvents(), (std::vector<platform::RecordedCall>{
                               platform::MakeCall("LogAppEvent", std::string("rewardedWatched"), 4.0),
                               platform::MakeCall("LogAppEvent", std::string("intersititialWatched"), 10.0)}));

    platform::SocialAppEvents().SetInitialized(false);
    PlayerPrefs::SetInt("rewardedWatched", 0);
    ads_->Raise(GameAdsEvent::RewardedShown);  // counted, but not reported
    // Switched back on before the checks, so that later cases find the shared recorder working.
    platform::SocialAppEvents().SetInitialized(true);
    EXPECT_EQ(PlayerPrefs::GetInt("rewardedWatched", 0), 1);
    EXPECT_EQ(AppEvents().size(), 2u);
}

TEST_F(PlayTimeTest, StoredPlayTimeSendsThePassedMilestonesInTheFirstFrameOfEveryRunAndQuitAddsThisRun) {
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(
        R"({"PlayTimeToken150": "aaa150", "PlayTimeToken300": "bbb300", "PlayTimeToken450": "ccc450",
            "PlayTimeToken600": "", "PlayTimeToken750": "eee750"})"));
    auto attribution = std::make_shared<platform::AdjustStandIn>();
    core_.core().AdjustQuorvaneAdapter = attribution;
    // 400 s lies past the 150 and 300 marks but short of 450, so exactly two tokens are due at the
    // start of a run.
    PlayerPrefs::SetFloat("totalTimeSpent", 400);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        attribution->ClearRecords();
        FacebookSendEvnt* tracker = StartTracker();
        Frames(1);
        EXPECT_EQ(attribution->CallsOf("TrackAdjustEvent"),
                  (std::vector<platform::RecordedCall>{platform::MakeCall("TrackAdjustEvent", std::string("aaa150")),
                                                       platform::MakeCall("TrackAdjustEvent", std::string("bbb300"))}));
        // With no session time the quit adds 0 to 400, so the second run starts from the same
        // total and has to send the same two tokens again.
        tracker->sessionTime = 0;  // as if the run had only begun
        tracker->OnApplicationQuit();
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("totalTimeSpent", 0), 400);
    }
    // 210 s more of play pass 450 (sent) and 600 (no token: not sent).
    FacebookSendEvnt* tracker = StartTracker();
    // The start has already sent the 150 and 300 tokens again; clearing here leaves only what the
    // next 210 s bring, as the total goes from 400 to 610.
    attribution->ClearRecords();
    RunFor(210);
    EXPECT_EQ(attribution->CallsOf("TrackAdjustEvent"),
              (std::vector<platform::RecordedCall>{platform::MakeCall("TrackAdjustEvent", std::string("ccc450"))}));
    EXPECT_TRUE(tracker->lvl40s);
    // Releases the core's share of the recorder, so no adapter stays set after the case.
    core_.core().AdjustQuorvaneAdapter.reset();
}

}  // namespace
