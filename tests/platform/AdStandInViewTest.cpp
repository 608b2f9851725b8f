/*
 * Shows ads through the SDK with its view switched on, then checks what a player would see and
 * touch. The fixture puts two game buttons under the ad, and a shared click counter tells whether
 * a press slipped through to them. Each test readies an ad or creates a banner, shows it, pumps
 * frames so the view can draw and the queued callbacks can run, and compares both the UI objects
 * and the callback texts in heard. Interstitials, rewarded ads and banners are covered, and so is
 * a scene change while an ad is up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AdNetworkFixture.h"
#include "QuorvaneCore/Core/QuorvanePopupManager.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "platform/AdStandInView.h"
#include "support/TempDir.h"

using platform::AdStandInView;
using platform::AdUnitScript;
using Strings = std::vector<std::string>;

namespace {

// The screen is 1080 x 1920 pixels with y growing upwards, so this is its middle and the close
// button sits near the top right corner.
constexpr engine::Vector2 kScreenCentre{540, 960};
constexpr engine::Vector2 kCloseButton{910, 1775};

struct AdViewTest : adtest::AdNetworkFixture {
    AdViewTest() {
        // The view has to be switched on here; the tests look its objects up by name.
        sdk->SetViewEnabled(true);
        // A game button under the ad's body and one under its close button, on a canvas as high as the SDK's popups.
        engine::GameObject* hud = engine::SceneManager::Instance().CreateObject("Hud");
        hud->AddComponent<engine::Canvas>()->sortOrder = QuorvanePopupManager::SortOrder;
        for (engine::Vector2 at : {kScreenCentre, kCloseButton}) {
            engine::GameObject* object = engine::SceneManager::Instance().CreateObject("GameButton");
            object->transform()->SetParent(hud->transform(), false);
            auto* button = object->AddComponent<engine::Button>();
            // The rect starts 50 pixels left of and below the point, so a tap lands in the
            // button's middle: kCloseButton gives x 860 to 960 and y 1725 to 1825.
            button->SetRect(engine::Rect{at.x - 50, at.y - 50, 100, 100});
            // Both buttons count into the same field, so a count of 0 proves that neither was
            // pressed.
            button->onClick.AddListener([this] { ++gameClicks; });
        }
    }

    // The three frames let the press reach its button and the SDK's answering callbacks run, so a
    // caller can check heard straight afterwards.
    void Tap(engine::Vector2 at) {
        engine::Input::Tap(at);
        Frames(3);
    }
    std::string Label(const char* name) {
        engine::GameObject* object = engine::UI::Find(name);
        if (object == nullptr) return "<none>";
        return object->GetComponent<engine::Text>()->text;
    }
    // False covers both a missing button and one that is still locked, so it does not prove that a
    // panel is open.
    bool CloseTappable() {
        engine::GameObject* close = engine::UI::Find(AdStandInView::CloseButtonName);
        return close != nullptr && close->GetComponent<engine::Button>()->IsInteractable();
    }
    // Registers the unit with the fixture's default script and lets the load be answered in one
    // frame. The loaded callback is then cleared, so heard starts with the show.
    void Ready(const std::string& unit, bool rewarded) {
        Unit(unit);
        rewarded ? sdk->LoadRewardedAd(unit) : sdk->LoadInterstitial(unit);
        Frames(1);
        heard.callbacks.clear();
    }

    int gameClicks = 0;
};

}  // namespace

TEST_F(AdViewTest, TheInterstitialPanelCoversEveryCanvasAndClosesOnlyAfterItsCountdown) {
    Ready("inter", false);
    sdk->ShowInterstitial("inter", "");
    Frames(1);
    ASSERT_NE(engine::UI::Find(AdStandInView::PanelName), nullptr);
    EXPECT_EQ(Label(AdStandInView::TitleName), "Interstitial");
    EXPECT_EQ(Label(AdStandInView::DetailName), "Vellumark  eCPM 10.00");
    const engine::Text* detail = engine::UI::Find(AdStandInView::DetailName)->GetComponent<engine::Text>();
    EXPECT_TRUE(detail->bestFit);  // a long network name would wrap the price onto a second line
    EXPECT_EQ(Label(AdStandInView::CountdownName), "Close in 3");
    // Drawn last, and hit first, wherever the game's buttons are.
    const std::vector<engine::UIElement*> drawn = engine::UI::DrawList();
    // Must stop the test when it fails, since back() on an empty vector is undefined.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back()->canvas()->gameObject()->name(), AdStandInView::CanvasName);
    EXPECT_GT(AdStandInView::SortOrder, QuorvanePopupManager::SortOrder);

    Tap(kCloseButton);  // not tappable yet, and it keeps the press from the game
    EXPECT_FALSE(CloseTappable());
    Run(1.0);
    // The label rounds the time left up: one frame, the tap's three frames and this second leave
    // about 1.9 s of 3, shown as 2.
    EXPECT_EQ(Label(AdStandInView::CountdownName), "Close in 2");
    Run(1.0);
    // Closing from code obeys the same countdown as the button: with about a second left it is
    // refused and the ad stays up.
    EXPECT_FALSE(sdk->CloseAd());
    Run(1.0);
    EXPECT_TRUE(CloseTappable());
    EXPECT_EQ(Label(AdStandInView::CountdownName), "");
    Tap(kCloseButton);
    EXPECT_EQ(engine::UI::Find(AdStandInView::PanelName), nullptr);
    EXPECT_EQ(gameClicks, 0);
    // Revenue is for one impression and eCPM for a thousand, so 10.00 becomes 0.010000. The early
    // tap on the locked button left no trace here.
    EXPECT_EQ(heard.What(), (Strings{"interstitial displayed inter", "interstitial revenue inter 0.010000",
                                     "interstitial hidden inter"}));
    // With the ad gone the game's buttons take presses again.
    Tap(kScreenCentre);
    EXPECT_EQ(gameClicks, 1);
}

TEST_F(AdViewTest, ATapOnThePanelBodyIsAClickAndNeverReachesTheGame) {
    Ready("inter", false);
    sdk->ShowInterstitial("inter", "");
    Frames(1);
    Tap(kScreenCentre);
    EXPECT_EQ(gameClicks, 0);
    // Only the last text matters; the show's own callbacks come before it.
    EXPECT_EQ(heard.What().back(), "interstitial clicked inter");
}

TEST_F(AdViewTest, ARewardedSkipGivesNoRewardAndACloseAfterTheCountdownRewardsBeforeHidden) {
    Ready("rw", true);
    sdk->ShowRewardedAd("rw", "");
    Frames(1);
    EXPECT_EQ(Label(AdStandInView::CloseButtonName), "Skip");
    EXPECT_EQ(Label(AdStandInView::CountdownName), "Reward in 5");
    Run(2.0);
    // A rewarded ad can be left during its countdown, unlike an interstitial. Two of the five
    // seconds have passed, so it hides without a reward callback.
    Tap(kCloseButton);
    EXPECT_EQ(heard.What(), (Strings{"rewarded displayed rw", "rewarded revenue rw 0.010000", "rewarded hidden rw"}));
    EXPECT_EQ(gameClicks, 0);

    // The first show used up the loaded ad, so another load is needed, and its callback is cleared
    // as Ready does.
    sdk->LoadRewardedAd("rw");
    Frames(1);
    heard.callbacks.clear();
    sdk->ShowRewardedAd("rw", "");
    Frames(1);
    // The extra tenth of a second keeps frame rounding from leaving the countdown just short of
    // its end.
    Run(5.1);
    EXPECT_EQ(Label(AdStandInView::CloseButtonName), "Close");
    EXPECT_EQ(Label(AdStandInView::CountdownName), "Reward granted");
    Tap(kCloseButton);
    EXPECT_EQ(heard.What(), (Strings{"rewarded displayed rw", "rewarded revenue rw 0.010000",
                                     "rewarded reward rw coins 1", "rewarded hidden rw"}));
    EXPECT_EQ(engine::UI::Find(AdStandInView::PanelName), nullptr);
}

TEST_F(AdViewTest, TheBannerStripShowsHidesAndIsDestroyed) {
    Unit("banner");
    sdk->CreateBanner("banner", platform::BannerPosition::BottomCenter);
    sdk->ShowBanner("banner");
    EXPECT_EQ(engine::UI::Find(AdStandInView::BannerName), nullptr);  // nothing to show until it has loaded
    Frames(2);
    engine::GameObject* strip = engine::UI::Find(AdStandInView::BannerName);
    ASSERT_NE(strip, nullptr);
    // 320 x 50 dp at the bottom centre of a 360 dp wide screen.
    EXPECT_EQ(strip->GetComponent<engine::Button>()->screenRect(), (engine::Rect{60, 0, 960, 150}));
    EXPECT_EQ(strip->GetComponent<engine::Text>()->text, "Ad - Vellumark");
    EXPECT_EQ(heard.What(), (Strings{"banner loaded banner", "banner revenue banner"}));
    heard.callbacks.clear();
    Tap(engine::Vector2{540, 75});
    // The tap expands the banner, and it collapses by itself within this time.
    Run(1.1);
    EXPECT_EQ(heard.What(), (Strings{"banner clicked banner", "banner expanded banner", "banner collapsed banner"}));

    sdk->HideBanner("banner");
    // No frame is pumped: once the banner has loaded, hiding, showing and destroying change the UI
    // at once.
    EXPECT_EQ(engine::UI::Find(AdStandInView::BannerName), nullptr);
    EXPECT_FALSE(sdk->BannerShown("banner"));
    sdk->ShowBanner("banner");
    EXPECT_NE(engine::UI::Find(AdStandInView::BannerName), nullptr);
    sdk->DestroyBanner("banner");
    EXPECT_EQ(engine::UI::Find(AdStandInView::BannerName), nullptr);
    EXPECT_FALSE(sdk->BannerExists("banner"));
    // Showing a destroyed banner must not bring it back, even after a frame.
    sdk->ShowBanner("banner");
    Frames(1);
    EXPECT_EQ(engine::UI::Find(AdStandInView::BannerName), nullptr);

    // An adaptive banner takes the screen's width and the adaptive height.
    EXPECT_EQ(sdk->GetAdaptiveBannerHeight(-1), 56);
    EXPECT_EQ(sdk->GetAdaptiveBannerHeight(320), 50);
    sdk->CreateBanner("banner", platform::BannerPosition::BottomCenter);
    sdk->SetBannerExtraParameter("banner", "adaptive_banner", "True");
    sdk->SetBannerBackgroundColor("banner", "#ff0000");
    sdk->ShowBanner("banner");
    Frames(1);
    // The earlier pointer belonged to the destroyed banner, so the strip is looked up again.
    strip = engine::UI::Find(AdStandInView::BannerName);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetComponent<engine::Button>()->screenRect(), (engine::Rect{0, 0, 1080, 168}));
    EXPECT_EQ(strip->GetComponent<engine::Button>()->color, (engine::Color{1, 0, 0, 1}));
}

TEST_F(AdViewTest, TheCanvasOutlivesASceneLoad) {
    Ready("inter", false);
    sdk->ShowInterstitial("inter", "");
    Frames(1);
    testsupport::TempDir dir("ad-view-scene");
    { std::ofstream(dir / "Empty.json") << R"({"objects": []})"; }
    // The stream above was closed by its own scope, so the file is fully written before the load
    // reads it.
    engine::SceneManager::Instance().SetBuild({engine::SceneInfo{"Empty", dir / "Empty.json", 0}});
    ASSERT_TRUE(engine::SceneManager::Instance().LoadScene(0));
    Frames(2);
    EXPECT_EQ(engine::SceneManager::Instance().activeSceneName(), "Empty");
    // The old scene's objects are gone, which shows that a real scene change happened and that the
    // panel survived it.
    EXPECT_EQ(engine::UI::Find("GameButton"), nullptr);
    EXPECT_NE(engine::UI::Find(AdStandInView::PanelName), nullptr);
    Tap(kScreenCentre);
    EXPECT_EQ(heard.What().back(), "interstitial clicked inter");
}
