// The rewarded boosts (automatic tapping and the income multiplier), their countdown
// bar and the question-mark upgrade offer, against ads the test controls, on the
// virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EconomyFixture.h"
#include "Scripts/AutoTapButton.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/MoneyMultiplierRewarButton.h"
#include "Scripts/MoneyVisual.h"
#include "Scripts/Question.h"
#include "Scripts/QuestionUpgrader.h"
#include "Scripts/Sliderui.h"
#include "engine/Animator.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

using cartest::EconomyTest;
using engine::PlayerPrefs;
using nlohmann::json;
using State = CarPositionerScript::CarMoveState;

namespace {

json TextAt(const std::string& name, float y) {
    return {{"name", name}, {"ui", {{"kind", "text"}, {"rect", {0, y, 300, 40}}, {"raycastTarget", false}}}};
}

// A boost button "<name>" of the component type at x, with its bar "<name>Bar" (300
// wide), its duration label "<name>Time" and the extra children.
json BoostButton(const std::string& name, const std::string& type, float x, json fields, json extra) {
    fields["type"] = type;
    fields["slider"] = name + "Bar";
    fields["durationtext"] = name + "Time";
    json children = {{{"name", name + "Bar"},
                      {"ui", {{"kind", "image"}, {"rect", {0, 160, 300, 20}}, {"raycastTarget", false}}},
                      {"components", {{{"type", "Sliderui"}}}}},
                     TextAt(name + "Time", 110)};
    for (auto& child : extra) children.push_back(child);
    return {{"name", name},
            {"ui", {{"kind", "button"}, {"rect", {x, 300, 300, 150}},
                    {"onClick", {{{"target", name}, {"call", type + ".AddEventToSuccessReward"}}}}}},
            {"components", {fields}},
            {"children", children}};
}

class BoostTest : public EconomyTest {
public:  // tables of cases call the helpers from lambdas
    // The economy scene with both boost buttons and a question-mark pickup "Pickup" at
    // z 30 whose popup offers `part`; `nitro` is the car's stored nitro level (0 leaves
    // it idle).
    void StartBoosts(const std::vector<std::pair<std::string, std::string>>& remote, int nitro = 1,
                     const std::string& part = "nitro") {
        SetRemote(remote);
        if (nitro > 0) PlayerPrefs::SetInt("Car1nitrolevel", nitro);
        json scene = cartest::BaseScene();
        cartest::AddEconomy(scene);
        for (auto& o : scene["objects"]) {
            if (o["name"] != "Canvas") continue;
            const json hand = {{"name", "Hand"},
                               {"components", {{{"type", "Animation"}, {"clip", "Tap"}, {"playAutomatically", false},
                                                {"clips", {{{"name", "Tap"}, {"length", 0.3}, {"scale", {1.2, 1}}}}}}}}};
            o["children"].push_back(BoostButton("AutoTap", "AutoTapButton", 0, {{"tapHand", "Hand"}}, {hand}));
            o["children"].push_back(BoostButton("Multiplier", "MoneyMultiplierRewarButton", 400,
                                                {{"incomeMultplierText", "Factor"}}, {TextAt("Factor", 60)}));
        }
        scene["objects"].push_back(Pickup(part));
        Start(scene);
    }

    static json Pickup(const std::string& part) {
        const json watch = {{"name", "Watch"},
                            {"ui", {{"kind", "button"}, {"rect", {450, 20, 300, 100}},
                                    {"onClick", {{{"target", "Popup"}, {"call", "QuestionUpgrader.AddRewardToRewardedShownEvent"}}}}}},
                            {"children", {{{"name", "Loading"}, {"active", false}}}}};
        const json upgradable = {{"name", "Upgradable"},
                                 {"active", false},
                                 {"children", {TextAt("PrevLv", 150), TextAt("NextLv", 150), watch}}};
        const json popup = {{"name", "Popup"},
                            {"active", false},
                            {"ui", {{"kind", "panel"}, {"rect", {100, 600, 880, 700}}}},
                            {"components", {{{"type", "QuestionUpgrader"},
                                             {"whenUpgradable", "Upgradable"},
                                             {"whenNotUpgradable", "Top"},
                                             {"upgraderType", part},
                                             {"loadingAdUI", "Loading"},
                                             {"uBtton", "Watch"},
                                             {"previousLevel", "PrevLv"},
                                             {"nextLevel", "NextLv"},
                                             {"parent", "Pickup"}}}},
                            {"children", {upgradable, {{"name", "Top"}, {"active", false}}}}};
        return {{"name", "Pickup"},
                {"tag", "Question"},
                {"parent", "Track"},
                {"pos", {0, 0, 30}},
                {"collider", {{"box", {0, 0.5, 0, 2, 1, 1}}, {"trigger", true}}},
                {"components", {{{"type", "Question"}, {"canvas", "Popup"}}}},
                {"children", {popup}}};
    }

    template <typename T>
    T* Get(const std::string& name) const {
        return Obj(name)->GetComponent<T>();
    }
    bool Interactable(const std::string& name) const { return Get<engine::Button>(name)->interactable; }
    float BarWidth(const std::string& bar) const { return Get<engine::UIElement>(bar)->size().x; }
    std::string SourceOf(const std::string& type, std::size_t index = 0) const {
        const auto events = Events(type);
        return index < events.size() ? Param(events[index], "source").get<std::string>() : "";
    }
    // The labels of the floating money texts in the air.
    std::vector<std::string> FloatingTexts() const {
        std::vector<std::string> texts;
        for (MoneyVisual* visual : engine::SceneManager::Instance().FindObjectsOfType<MoneyVisual>()) {
            texts.push_back(visual->GetComponent<engine::Text>()->text);
        }
        return texts;
    }
    // Taps the button through the input layer, twice as an impatient player would, and
    // lets its ad show.
    void TakeBoost(const std::string& button) {
        TapUI(button);
        TapUI(button);
        ASSERT_EQ(ads_->handlerCount(), 1);  // subscribed once
        ads_->RaiseShown();
    }
};

// Both boost buttons go through the same life cycle; only what runs differs.
TEST_F(BoostTest, ABoostButtonIsUsableOnlyWithAnAdAndNoBoostRunningAndComesBackWhenItEnds) {
    struct Case {
        const char* button;
        const char* source;
        std::function<bool(BoostTest&)> running;
        double backAfter;  // seconds after the end before the button is usable again
    };
    const std::vector<Case> cases = {
        {"AutoTap", "auto_tap", [](BoostTest& t) { return t.Get<AutoTapButton>("AutoTap")->tapping; }, 0.05},
        // The income boost's button waits for the poll.
        {"Multiplier", "income_multiplier",
         [](BoostTest& t) { return t.Get<MoneyMultiplierRewarButton>("Multiplier")->multiplied; }, 2.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        PlayerPrefs::DeleteAll();
        sent_.clear();
        ads_->available = false;
        StartBoosts({{"auto_tap_rate", "5"}, {"auto_tap_duration", "6"}, {"income_multiplier", "2"},
                     {"income_multiplier_duration", "6"}});
        EXPECT_EQ(Label(std::string(c.button) + "Time"), "(6sc)");
        EXPECT_FALSE(Shown(std::string(c.button) + "Bar"));
        EXPECT_FALSE(Interactable(c.button));
        ads_->Raise(GameAdsEvent::RewardedLoaded);
        EXPECT_TRUE(Interactable(c.button));  // the loaded event does not wait for the poll
        RunFor(2.1);
        EXPECT_FALSE(Interactable(c.button));  // the poll found no ad
        ads_->available = true;
        RunFor(2.0);
        ASSERT_TRUE(Interactable(c.button));

        TakeBoost(c.button);
        EXPECT_EQ(SourceOf("rw_tapped"), c.source);
        EXPECT_EQ(SourceOf("rw_successful"), c.source);
        EXPECT_EQ(Events("rw_successful").size(), 1u);
        EXPECT_EQ(ads_->handlerCount(), 0);
        EXPECT_TRUE(c.running(*this));
        EXPECT_TRUE(Shown(std::string(c.button) + "Bar"));
        EXPECT_FALSE(Interactable(c.button));
        ads_->Raise(GameAdsEvent::RewardedLoaded);
        RunFor(4.0);  // the poll too leaves a running boost alone
        EXPECT_FALSE(Interactable(c.button));
        EXPECT_TRUE(c.running(*this));

        RunFor(2.0 + c.backAfter);  // ended on time
        EXPECT_FALSE(c.running(*this));
        EXPECT_FALSE(Shown(std::string(c.button) + "Bar"));
        EXPECT_TRUE(Interactable(c.button));

        ads_->available = false;
        RunFor(2.1);
        EXPECT_FALSE(Interactable(c.button));
        // The controller listens too (a loaded ad may bring its buy-with-ad button).
        const int listening = ads_->handlerCount(GameAdsEvent::RewardedLoaded);
        engine::SceneManager::Instance().Destroy(Obj(c.button));
        Frames(1);
        EXPECT_EQ(ads_->handlerCount(GameAdsEvent::RewardedLoaded), listening - 1);  // the others' stay
    }
}

TEST_F(BoostTest, TheIncomeMultiplierDoublesTapAndTickIncomeAndTheFloatingTextsUntilItEnds) {
    ads_->available = true;
    StartBoosts({{"income_multiplier", "2"}, {"income_multiplier_duration", "10"}});
    EXPECT_EQ(Label("Factor"), "2X");
    RunFor(2.1);
    TapOpenTrack();
    Frames(1);
    const float before = Money();
    TapOpenTrack();
    Frames(1);
    EXPECT_FLOAT_EQ(Money() - before, 12);

    TakeBoost("Multiplier");
    EXPECT_FLOAT_EQ(car()->moneyMulitplier, 2);
    RunFor(0.6);  // the texts from before are gone
    float from = Money();
    TapOpenTrack();
    Frames(1);
    EXPECT_FLOAT_EQ(Money() - from, 24);  // the whole income, doubled
    ASSERT_FALSE(FloatingTexts().empty());
    for (const std::string& text : FloatingTexts()) EXPECT_EQ(text, "25 $");
    RunFor(0.6);
    from = Money();
    RunFor(3.0);  // ticks only: three of 12.5 doubled
    EXPECT_FLOAT_EQ(Money() - from, 75);

    RunFor(6.0);  // past the end
    EXPECT_FLOAT_EQ(car()->moneyMulitplier, 1);
    EXPECT_FALSE(Shown("MultiplierBar"));
    RunFor(0.6);
    from = Money();
    TapOpenTrack();
    Frames(1);
    EXPECT_FLOAT_EQ(Money() - from, 12);
    ASSERT_FALSE(FloatingTexts().empty());
    for (const std::string& text : FloatingTexts()) EXPECT_EQ(text, "13 $");
}

TEST_F(BoostTest, AutoTapHoldsTheCarInGoMaxAndEarnsTheIncomePerStepWhileManualTapsEarnNothing) {
    ads_->available = true;
    // 7 taps a second: a tap every ninth frame, 0.15 s, away from any tick's frame.
    StartBoosts({{"auto_tap_rate", "7"}, {"auto_tap_duration", "2.9"}}, 0);
    EXPECT_EQ(Label("AutoTapTime"), "(2.9sc)");
    RunFor(2.1);
    // An idle car: no tick, so every unit earned is an automatic tap's.
    TakeBoost("AutoTap");
    EXPECT_TRUE(cps()->autoClickEnabled);
    EXPECT_TRUE(car()->autoTap);
    EXPECT_FLOAT_EQ(Money(), 12);  // the first tap comes at once
    RunFor(3.0);
    EXPECT_FLOAT_EQ(Money(), 20 * 12);  // at 0, 0.15 .. 2.85 s
    EXPECT_EQ(Get<engine::Animation>("Hand")->played().size(), 20u);
    EXPECT_FALSE(cps()->autoClickEnabled);
    EXPECT_FALSE(car()->autoTap);

    // A moving car is held at the far end of its window however long the boost runs,
    // and a tap in every frame earns nothing on top of the boost's own.
    cps()->carMoveState = State::goMin;
    RunFor(2.1);
    ASSERT_TRUE(Interactable("AutoTap"));
    const float from = Money();
    TakeBoost("AutoTap");
    Frames(1);
    int held = 0;
    for (int tap = 0; tap < 75; ++tap) {  // 2.5 s, beyond the 1 s cooldown; a tap takes two frames
        TapOpenTrack();
        if (cps()->carMoveState == State::goMax) ++held;
        Frames(1);
        if (cps()->carMoveState == State::goMax) ++held;
    }
    EXPECT_EQ(held, 150);
    const float earned = Money() - from;
    EXPECT_GE(earned, 17 * 12);      // 17 automatic taps in 2.5 s
    EXPECT_LE(earned, (17 + 3) * 12);  // and at most three ticks
    RunFor(1.5);  // ended: the cooldown brings the car back
    EXPECT_EQ(cps()->carMoveState, State::goMin);
}

TEST_F(BoostTest, WithoutARateTheAutoTapBoostTapsNeverAndStillEndsOnTime) {
    for (const char* rate : {"0", "-1", "abc"}) {
        SCOPED_TRACE(rate);
        PlayerPrefs::DeleteAll();
        ads_->available = true;
        StartBoosts({{"auto_tap_rate", rate}, {"auto_tap_duration", "2"}}, 0);
        RunFor(2.1);
        TakeBoost("AutoTap");
        EXPECT_FLOAT_EQ(Get<AutoTapButton>("AutoTap")->rate, 0);
        RunFor(1.9);
        EXPECT_TRUE(Shown("AutoTapBar"));
        EXPECT_FLOAT_EQ(Money(), 0);
        RunFor(0.2);
        EXPECT_FALSE(Shown("AutoTapBar"));
        EXPECT_TRUE(Interactable("AutoTap"));
        EXPECT_FALSE(cps()->autoClickEnabled);
        EXPECT_FALSE(Get<AutoTapButton>("AutoTap")->tapping);
    }
}

TEST_F(BoostTest, TheCountdownBarRunsDownFromItsFullWidthToNothingAndStartsFullEachTime) {
    ads_->available = true;
    StartBoosts({{"income_multiplier", "2"}, {"income_multiplier_duration", "4"}});
    RunFor(2.1);
    TakeBoost("Multiplier");
    EXPECT_FLOAT_EQ(BarWidth("MultiplierBar"), 300);
    RunFor(2.0);
    EXPECT_NEAR(BarWidth("MultiplierBar"), 150, 5);
    RunFor(2.1);
    EXPECT_FALSE(Shown("MultiplierBar"));

    // A bar that stays up past its end, and one of no length, show nothing.
    auto* bar = Get<Sliderui>("MultiplierBar");
    Sliderui::ShowFor(Obj("MultiplierBar"), 1);
    EXPECT_FLOAT_EQ(BarWidth("MultiplierBar"), 300);  // full again, not as the last run left it
    RunFor(3);
    EXPECT_FLOAT_EQ(BarWidth("MultiplierBar"), 0);
    EXPECT_LT(bar->currentDuration, 0);
    for (const float length : {0.0f, -2.0f}) {
        Sliderui::ShowFor(Obj("MultiplierBar"), length);
        Frames(1);
        EXPECT_FLOAT_EQ(BarWidth("MultiplierBar"), 0);
    }
    EXPECT_FLOAT_EQ(bar->firstXScale, 300);
}

TEST_F(BoostTest, ABoostOfNoLengthEndsAtOnce) {
    ads_->available = true;
    StartBoosts({{"auto_tap_rate", "5"}, {"auto_tap_duration", "0"}, {"income_multiplier", "2"},
                 {"income_multiplier_duration", "0"}});
    EXPECT_EQ(Label("AutoTapTime"), "(0sc)");
    RunFor(2.1);
    TakeBoost("AutoTap");
    EXPECT_FLOAT_EQ(BarWidth("AutoTapBar"), 0);
    Frames(2);
    EXPECT_FALSE(Get<AutoTapButton>("AutoTap")->tapping);
    EXPECT_FALSE(Shown("AutoTapBar"));
    EXPECT_TRUE(Interactable("AutoTap"));
    TakeBoost("Multiplier");
    Frames(2);
    EXPECT_FLOAT_EQ(car()->moneyMulitplier, 1);
    EXPECT_FALSE(Shown("MultiplierBar"));
}

// ---- the question-mark upgrade offer ----

int LevelOf(const CarLevelManager& car, const std::string& part) {
    if (part == "nitro") return car.nitroLevel;
    if (part == "wheel") return car.wheelLevel;
    if (part == "roller") return car.rollerLevel;
    return car.engineLevel;
}

void StoreLevel(const std::string& part, int level) {
    const std::string key = part == "nitro" ? "nitrolevel" : part + "Level";
    PlayerPrefs::SetInt("Car1" + key, level);
}

TEST_F(BoostTest, TheQuestionOfferRaisesItsPartByOneForAnAdAndSendsTheCarOn) {
    for (const std::string part : {"engine", "nitro", "wheel", "roller"}) {
        SCOPED_TRACE(part);
        PlayerPrefs::DeleteAll();
        sent_.clear();
        ads_->available = false;
        StoreLevel(part, 3);
        StartBoosts({}, part == "nitro" ? 3 : 1, part);
        Get<Question>("Pickup")->OpenCanvas();
        Frames(1);
        ASSERT_TRUE(Shown("Popup"));
        EXPECT_TRUE(Shown("Upgradable"));
        EXPECT_FALSE(Shown("Top"));
        EXPECT_EQ(Label("PrevLv"), "lv.3");
        EXPECT_EQ(Label("NextLv"), "lv.4");
        EXPECT_TRUE(Shown("Loading"));
        EXPECT_FALSE(Interactable("Watch"));
        ads_->available = true;
        RunFor(0.55);
        EXPECT_FALSE(Shown("Loading"));
        ASSERT_TRUE(Interactable("Watch"));

        TakeBoost("Watch");
        EXPECT_EQ(LevelOf(*car(), part), 4);
        EXPECT_EQ(SourceOf("rw_tapped"), part + "_upgrade_popup");
        EXPECT_EQ(SourceOf("rw_successful"), part + "_upgrade_popup");
        EXPECT_FALSE(Shown("Pickup"));
        EXPECT_EQ(cps()->carMoveState, State::goMin);
        EXPECT_EQ(ads_->handlerCount(), 0);
        EXPECT_EQ(ads_->handlerCount(GameAdsEvent::RewardedClosed), 0);
    }
}

TEST_F(BoostTest, AQuestionOfferForAPartAtItsTopLevelOffersNothingAndAClosedAdSendsTheCarOn) {
    StoreLevel("wheel", 4);
    StartBoosts({}, 1, "wheel");
    Get<Question>("Pickup")->OpenCanvas();
    Frames(1);
    EXPECT_TRUE(Shown("Top"));
    EXPECT_FALSE(Shown("Upgradable"));
    EXPECT_EQ(cps()->carMoveState, State::stop);
    ads_->Raise(GameAdsEvent::RewardedClosed);  // whatever ad it was
    EXPECT_FALSE(Shown("Pickup"));
    EXPECT_EQ(cps()->carMoveState, State::goMin);
    EXPECT_EQ(ads_->handlerCount(GameAdsEvent::RewardedClosed), 0);
    EXPECT_EQ(car()->wheelLevel, 4);
}

TEST_F(BoostTest, ThePartRaisedWhileTheOfferWasOpenIsNeverLowered) {
    struct Case {
        int meanwhile;  // the level the part reached while the popup was open
        int after;
    };
    for (const Case& c : {Case{2, 3}, Case{3, 3}, Case{4, 4}}) {
        SCOPED_TRACE(c.meanwhile);
        PlayerPrefs::DeleteAll();
        ads_->available = true;
        StartBoosts({}, 2, "nitro");
        Get<Question>("Pickup")->OpenCanvas();
        Frames(1);
        EXPECT_EQ(Label("NextLv"), "lv.3");
        car()->SetNitroLevel(c.meanwhile);
        TakeBoost("Watch");
        EXPECT_EQ(car()->nitroLevel, c.after);
        EXPECT_FALSE(Shown("Pickup"));
    }
}

TEST_F(BoostTest, DecliningTheQuestionOfferDropsBothSubscriptions) {
    ads_->available = true;
    StartBoosts({}, 1, "nitro");
    Get<Question>("Pickup")->OpenCanvas();
    Frames(1);
    TapUI("Watch");
    ASSERT_EQ(ads_->handlerCount(), 1);
    ASSERT_EQ(ads_->handlerCount(GameAdsEvent::RewardedClosed), 1);
    Get<Question>("Pickup")->NoThanks();
    EXPECT_EQ(ads_->handlerCount(), 0);
    EXPECT_EQ(ads_->handlerCount(GameAdsEvent::RewardedClosed), 0);
    ads_->RaiseShown();
    EXPECT_EQ(car()->nitroLevel, 1);
    EXPECT_TRUE(Events("rw_successful").empty());
}

}  // namespace
