/*
 * Checks how the interstitial and rewarded placement records change, log and queue analytics
 * events as an ad moves through its steps. Two table-driven tests apply one operation at a time to
 * a record in a known state and compare its fields, its log line and the queued event with a row.
 * The others cover fresh records, a whole rewarded sequence in which state set by one step is sent
 * by a later one, and the texts that the enumerations put on the wire.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../AdsTestSupport.h"
#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneAds/Mediation/Model/KelvurInterstitialAd.h"
#include "QuorvaneAds/Mediation/Model/KelvurRewardedAd.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

using Inter = KelvurInterstitialAd;
using Rewarded = KelvurRewardedAd;
using Strings = std::vector<std::string>;

namespace {

// Starts level 4 before each test, because the queued events are expected to carry the current
// level and its id.
struct PlacementRecordsTest : ::testing::Test, adstest::AdsFixture {
    void SetUp() override { Quorvane::LevelStarted(4, "lvl-4"); }

    // What one operation did: the events it queued and where its own log line came
    // relative to the event's line.
    struct Outcome {
        std::vector<nlohmann::json> events;
        // Stays empty when no line with the operation's tag was logged.
        std::string logLine;
        bool loggedBeforeFiring = false;
    };

    // Isolates one operation by noting the event count and clearing the console first, so earlier
    // events and lines, such as those from SetUp, cannot be taken for its own. The tag picks out
    // the record's own log lines.
    Outcome Run(const std::function<void()>& operation, const std::string& tag) {
        const std::size_t mark = EventCount();
        console.Clear();
        operation();
        Outcome outcome{Events(mark), "", false};
        const Strings lines = Lines();
        // Takes the first line with the tag; an operation that logs several is judged by that one.
        const auto own = std::find_if(lines.begin(), lines.end(),
                                      [&](const std::string& l) { return l.starts_with("<" + tag + "> "); });
        const auto fired = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.starts_with("<EVENT> Event: "); });
        if (own != lines.end()) outcome.logLine = *own;
        // Both iterators point into the same vector, so the earlier line compares as less. With no
        // event line, fired is the end and any own line gives true, so the flag means something
        // only when an event was fired.
        outcome.loggedBeforeFiring = own < fired;
        return outcome;
    }

    // The three fields set here are the ones joined into the mediation text, in the order
    // creative, network, placement: "cr-9|Zephyr|pl-2".
    Ilrd Loaded() const {
        Ilrd ilrd = Ilrd::CreateIlrd("unit-7", "Fullscreen", 3);
        ilrd.creativeId = "cr-9";
        ilrd.networkName = "Zephyr";
        ilrd.placement = "pl-2";
        return ilrd;
    }
};

}  // namespace

TEST_F(PlacementRecordsTest, EveryInterstitialOperationChangesFiresAndLogsAsItsRowSays) {
    struct Row {
        const char* operation;
        std::function<void(Inter&)> apply;
        const char* eventType;
        int result;
        const char* source;
        const char* mediationInfo;
        bool fires;
        bool logsFirst;  // when it fires
    };
    // The row lambdas capture this by reference, so it has to outlive the rows.
    const Ilrd loaded = Loaded();
    // A row holding "before", 7 or "old" says that the operation leaves that field alone.
    // VideoShown and Impression do set an event type yet queue nothing, so the type on the record
    // does not prove that an event was sent.
    const std::vector<Row> rows = {
        {"ShowCalled", [](Inter& r) { Inter::ShowCalled(r, Inter::InterstitialAdSource::LevelFail); },
         "ad_placement_interstitial_ad_show_called", 7, "level_fail", "old", true, false},
        {"VideoFailedToPlay", [](Inter& r) { Inter::VideoFailedToPlay(r); }, "ad_placement_interstitial_ad_show_failed",
         2, "in_meta", "old", true, true},
        {"VideoFailedToLoad", [](Inter& r) { Inter::VideoFailedToLoad(r); }, "before", 1, "in_meta", "old", false,
         false},
        {"VideoAdReady", [&](Inter& r) { Inter::VideoAdReady(r, loaded); }, "before", 7, "in_meta", "cr-9|Zephyr|pl-2",
         false, false},
        {"VideoShown", [](Inter& r) { Inter::VideoShown(r); }, "ad_placement_interstitial_ad_show_called", 0, "in_meta",
         "old", false, false},
        {"Impression", [](Inter& r) { Inter::Impression(r); }, "ad_placement_interstitial_ad_impression", 0, "in_meta",
         "old", false, false},
        {"VideoClosed", [](Inter& r) { Inter::VideoClosed(r); }, "ad_placement_interstitial_ad_closed", 0, "in_meta",
         "old", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // A new record for each row keeps one operation's changes out of the next. The event type
        // "before" and result 7 are values that no operation in the table sets, so an untouched
        // field can be told from a written one.
        Inter record;
        record._source = "in_meta";
        record.adUuid = "uuid-1";
        record.mediation_info = "old";
        record._eventType = "before";
        record._result = 7;
        const Outcome outcome = Run([&] { row.apply(record); }, Inter::Tag);

        EXPECT_EQ(record._eventType, row.eventType);
        EXPECT_EQ(record._result, row.result);
        EXPECT_EQ(record._source, row.source);
        EXPECT_EQ(record.mediation_info, row.mediationInfo);
        EXPECT_EQ(record.adUuid, "uuid-1");
        // ToString is called after the operation, so the logged text must already show the changed
        // state, whether the line comes before or after the event.
        EXPECT_EQ(outcome.logLine, std::string("<KelvurInterstitialAd> ") + row.operation + " " + record.ToString());
        // Has to be an ASSERT, since events[0] is read below; a wrong count ends the whole test
        // and the later rows do not run.
        ASSERT_EQ(outcome.events.size(), row.fires ? 1u : 0u);
        if (!row.fires) continue;
        const nlohmann::json& event = outcome.events[0];
        EXPECT_EQ(event["type"], row.eventType);
        EXPECT_EQ(event["level"], 4);
        EXPECT_EQ(event["level_id"], "lvl-4");
        // The sent mediation text is the record's own with "|" and the uuid added, for example
        // "old|uuid-1", while the field itself stays without the uuid.
        EXPECT_EQ(adstest::EventParams(event, "string"),
                  (std::vector<std::pair<std::string, nlohmann::json>>{
                      {"ad_placement_source", row.source}, {"mediation_info", std::string(row.mediationInfo) + "|uuid-1"}}));
        EXPECT_EQ(adstest::EventParams(event, "int"),
                  (std::vector<std::pair<std::string, nlohmann::json>>{{"result", row.result}}));
        // ShowCalled is the one row that fires before it logs; the other firing operations log
        // first.
        EXPECT_EQ(outcome.loggedBeforeFiring, row.logsFirst);
    }
}

TEST_F(PlacementRecordsTest, EveryRewardedOperationChangesFiresAndLogsAsItsRowSays) {
    struct Row {
        const char* operation;
        std::function<void(Rewarded&)> apply;
        const char* eventType;
        int result;
        // Held in the order category, source, item, the same order in which the event's string
        // parameters are expected.
        Strings categorySourceItem;
        const char* mediationInfo;
        bool fires;
        bool logsFirst;
    };
    const Ilrd loaded = Loaded();
    // Starting texts for category, source and item; rows that reuse this list say that the
    // operation keeps all three.
    const Strings before = {"income", "shop", "wheel"};
    const std::vector<Row> rows = {
        {"ShowTapped",
         [](Rewarded& r) {
             // The tap sets category, source and item together but not the result, so the event
             // goes out with whatever result the record already had, here 7.
             Rewarded::ShowTapped(r, Rewarded::RewardedAdCategory::Gatcha, Rewarded::RewardedAdSource::LiveEvent, "box");
         },
         "ad_placement_rewarded_ad_tapped", 7, {"gotcha", "live_event", "box"}, "old", true, false},
        {"VideoShown", [&](Rewarded& r) { Rewarded::VideoShown(r, loaded); }, "ad_placement_rewarded_ad_tapped", 0,
         before, "cr-9|Zephyr|pl-2", false, false},
        {"VideoFailedToPlay", [](Rewarded& r) { Rewarded::VideoFailedToPlay(r); },
         "ad_placement_rewarded_ad_show_failed", 2, before, "old", true, true},
        {"VideoSkipped", [](Rewarded& r) { Rewarded::VideoSkipped(r); }, "ad_placement_rewarded_ad_skipped", 0, before,
         "old", true, true},
        {"Impression", [](Rewarded& r) { Rewarded::Impression(r); }, "ad_placement_rewarded_ad_impression", 0, before,
         "old", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // As in the interstitial table, the starting values are chosen so that an unchanged field
        // is visible.
        Rewarded record;
        record._category = before[0];
        record._source = before[1];
        record._item = before[2];
        record.adUuid = "uuid-2";
        record.mediation_info = "old";
        record._eventType = "before";
        record._result = 7;
        const Outcome outcome = Run([&] { row.apply(record); }, Rewarded::Tag);

        EXPECT_EQ(record._eventType, row.eventType);
        EXPECT_EQ(record._result, row.result);
        // Compared as one list, so a text stored in the wrong one of the three fields fails too.
        EXPECT_EQ((Strings{record._category, record._source, record._item}), row.categorySourceItem);
        EXPECT_EQ(record.mediation_info, row.mediationInfo);
        EXPECT_EQ(outcome.logLine, std::string("<KelvurRewardedAd> ") + row.operation + " " + record.ToString());
        ASSERT_EQ(outcome.events.size(), row.fires ? 1u : 0u);
        if (!row.fires) continue;
        const nlohmann::json& event = outcome.events[0];
        EXPECT_EQ(event["type"], row.eventType);
        EXPECT_EQ(event["level"], 4);
        // The mediation text comes fourth here, after the three placement texts; the sequence test
        // below reads it as value_string4.
        EXPECT_EQ(adstest::EventParams(event, "string"),
                  (std::vector<std::pair<std::string, nlohmann::json>>{
                      {"ad_placement_category", row.categorySourceItem[0]},
                      {"ad_placement_source", row.categorySourceItem[1]},
                      {"ad_placement_item", row.categorySourceItem[2]},
                      {"mediation_info", std::string(row.mediationInfo) + "|uuid-2"}}));
        EXPECT_EQ(adstest::EventParams(event, "int"),
                  (std::vector<std::pair<std::string, nlohmann::json>>{{"result", row.result}}));
        EXPECT_EQ(outcome.loggedBeforeFiring, row.logsFirst);
    }
}

TEST_F(PlacementRecordsTest, RefreshAdStartsANewPlacementWithoutSending) {
    // Run also wraps the checks made inside the lambda, so the events and log lines it collects
    // cover both RefreshAd calls.
    const Outcome interstitial = Run([] {
        const auto first = Inter::RefreshAd();
        const auto second = Inter::RefreshAd();
        // Each placement needs its own uuid, as this is what ties its events together.
        EXPECT_NE(first->adUuid, second->adUuid);
        EXPECT_EQ(first->adUuid.size(), 26u);
        // The result is -1 until an operation sets one.
        EXPECT_EQ(first->_result, -1);
        EXPECT_EQ(first->ToString(), "_source: , adUuid: " + first->adUuid + ", _eventType: , _result: -1");
    }, Inter::Tag);
    // RefreshAd logs its bare name without the record's state, unlike the other operations.
    EXPECT_EQ(interstitial.logLine, "<KelvurInterstitialAd> RefreshAd");
    EXPECT_TRUE(interstitial.events.empty());

    const Outcome rewarded = Run([] {
        const auto record = Rewarded::RefreshAd();
        EXPECT_EQ(record->_result, -1);
        EXPECT_EQ(record->ToString(),
                  "_category: , _source: , _item: , adUuid: " + record->adUuid + ", _eventType: , _result: -1");
    }, Rewarded::Tag);
    EXPECT_EQ(rewarded.logLine, "<KelvurRewardedAd> RefreshAd");
    EXPECT_TRUE(rewarded.events.empty());
}

TEST_F(PlacementRecordsTest, ATappedShownAndSkippedRewardedAdSendsTappedThenSkipped) {
    const std::size_t mark = EventCount();
    // All steps work on this one record, so each sees what the earlier ones left in it.
    const auto record = Rewarded::RefreshAd();
    Rewarded::ShowTapped(*record, Rewarded::RewardedAdCategory::Booster, Rewarded::RewardedAdSource::NormalLevel,
                         "auto_tap");
    Rewarded::VideoShown(*record, Loaded());
    Rewarded::Impression(*record);
    Rewarded::VideoSkipped(*record);

    const std::vector<nlohmann::json> events = Events(mark);
    // Four operations give two events: VideoShown and Impression only change the record.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["type"], "ad_placement_rewarded_ad_tapped");
    // No step has set a result by the time of the tap, so the starting -1 is sent.
    EXPECT_EQ(events[0]["value_int1"], -1);
    // The mediation text is still empty at the tap, which leaves just the separator and the uuid.
    EXPECT_EQ(events[0]["value_string4"], "|" + record->adUuid);
    EXPECT_EQ(events[1]["type"], "ad_placement_rewarded_ad_skipped");
    EXPECT_EQ(events[1]["value_int1"], 0);
    // VideoShown stored the ad's details without sending them, so the skip is the first event to
    // carry them. The uuid matches the tapped event's.
    EXPECT_EQ(events[1]["value_string4"], "cr-9|Zephyr|pl-2|" + record->adUuid);
}

// Needs no fixture, since it only converts enumeration members to text. The expected lists follow
// the order of the calls, and a changed text here would change the values sent in events.
TEST(PlacementWireTexts, EveryMemberGoesOnTheWireAsItsDeclaredText) {
    using IS = Inter::InterstitialAdSource;
    using RC = Rewarded::RewardedAdCategory;
    using RS = Rewarded::RewardedAdSource;
    const Strings interstitialSources = {
        Utils::GetEnumMemberValue(IS::InLevel),    Utils::GetEnumMemberValue(IS::LevelComplete),
        Utils::GetEnumMemberValue(IS::LevelFail),  Utils::GetEnumMemberValue(IS::Restart),
        Utils::GetEnumMemberValue(IS::InMeta),     Utils::GetEnumMemberValue(IS::InSideLoop),
        Utils::GetEnumMemberValue(IS::Other)};
    EXPECT_EQ(interstitialSources,
              (Strings{"in_level", "level_complete", "level_fail", "restart", "in_meta", "in_side_loop", "other"}));
    const Strings categories = {Utils::GetEnumMemberValue(RC::Upgrade), Utils::GetEnumMemberValue(RC::Cosmetic),
                                Utils::GetEnumMemberValue(RC::Booster), Utils::GetEnumMemberValue(RC::Income),
                                Utils::GetEnumMemberValue(RC::Gatcha),  Utils::GetEnumMemberValue(RC::Level),
                                Utils::GetEnumMemberValue(RC::Other)};
    EXPECT_EQ(categories, (Strings{"upgrade", "cosmetic", "booster", "income", "gotcha", "level", "other"}));
    const Strings sources = {Utils::GetEnumMemberValue(RS::NormalLevel), Utils::GetEnumMemberValue(RS::Shop),
                             Utils::GetEnumMemberValue(RS::SpecialLevel), Utils::GetEnumMemberValue(RS::Meta),
                             Utils::GetEnumMemberValue(RS::IapStore),    Utils::GetEnumMemberValue(RS::LiveEvent),
                             Utils::GetEnumMemberValue(RS::Other)};
    EXPECT_EQ(sources, (Strings{"normal_level", "shop", "special_level", "meta", "iap_store", "live_event", "other"}));
    // A number outside the enumeration has no declared text.
    EXPECT_EQ(Utils::GetEnumMemberValue(static_cast<RC>(42)), "42");
}
