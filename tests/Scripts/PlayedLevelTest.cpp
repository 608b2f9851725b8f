// The faults a player meets in the build's first level: the level-up popup, the hints
// and items grabbed on their way home, played on the booted game.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "BootedGame.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameplayController.h"
#include "Scripts/UpgradeVisualizer.h"
#include "Scripts/Upgrader.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "front/GameSession.h"
#include "support/TempDir.h"

using engine::PlayerPrefs;
using engine::SceneManager;

namespace {

// Each test drives a full game session on a virtual clock, so time passes only as the test runs
// frames. The data directory outlives a session, which lets a test call Launch again and find what
// the previous run stored. Seed has to come before Launch, and the static helpers need a launched
// scene because they dereference what they look up.
class PlayedLevelTest : public ::testing::Test {
protected:
    // A launch on the data directory, run past the splash screen.
    void Launch() {
        // The old session has to go first: make_unique alone would build the new one while the old
        // still held the same data directory and clock.
        session_.reset();
        session_ = std::make_unique<front::GameSession>(clock_, front::BootOptions{front::GameSession::DefaultAssetsDir(),
                                                                                  data_.path(), 1});
        // A failed ASSERT here returns from Launch only; the calling test carries on.
        ASSERT_TRUE(session_->Boot());
        gametest::RunPastSplash(app());
        ASSERT_EQ(SceneManager::Instance().activeSceneName(), "Level1");
    }
    // Stored values written before the game opens the store.
    void Seed(const std::map<std::string, int>& ints, const std::map<std::string, std::string>& texts = {}) {
        PlayerPrefs::Open(data_.path() / "prefs.db");
        for (const auto& [k, v] : ints) PlayerPrefs::SetInt(k, v);
        for (const auto& [k, v] : texts) PlayerPrefs::SetString(k, v);
        // Closed again so that the session can open the same file itself.
        PlayerPrefs::Close();
    }
    engine::Application& app() { return session_->app(); }
    static bool Visible(const char* name) { return engine::UI::Find(name) != nullptr; }
    static CarLevelManager* car() { return SceneManager::Instance().Find("Car1")->GetComponent<CarLevelManager>(); }
    static GameplayController* controller() {
        return SceneManager::Instance().FindObjectOfType<GameplayController>();
    }
    static engine::Vector2 ScreenOf(const engine::Vector3& world) {
        const engine::Vector3 p = engine::Camera::main()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    // Items in play as "level type" per dock name.
    static std::map<std::string, std::string> Items() {
        std::map<std::string, std::string> out;
        for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
            // Items sharing a dock overwrite each other's entry, and those without one share "?",
            // so the size of the map counts distinct docks, not items.
            out[item->targetDock ? item->targetDock->name() : "?"] =
                std::to_string(item->level) + " " + std::string(Upgrader::TypeName(item->upgraderType));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the session ends before the clock and the
    // directory it uses.
    testsupport::TempDir data_{"played-level"};
    engine::VirtualClock clock_;
    std::unique_ptr<front::GameSession> session_;
};

}  // namespace

TEST_F(PlayedLevelTest, TheLevelUpPopupClosesAfterItsDurationAndTakesNoPresses) {
    Launch();
    car()->SetNitroLevel(1);  // what dropping the first nitro item does
    app().RunFrames(2);
    EXPECT_TRUE(Visible("NitroUI"));
    EXPECT_TRUE(Visible("ReachedLevelText"));
    // Taken while the popup is up, since Find yields null once it is hidden.
    const engine::Vector2 middle = engine::UI::Find("NitroUI")->GetComponent<engine::UIElement>()->screenRect().center();

    app().RunFor(3.0 + 0.4 + 0.1);  // the popup's duration, then its closing clip
    EXPECT_FALSE(Visible("NitroUI"));
    EXPECT_FALSE(Visible("ReachedLevelText"));
    EXPECT_FALSE(SceneManager::Instance().Find("UpgradeVisualizer")) << "the clip ends the object";
    // The plain lookup above no longer finds the object, so this one passes true to reach it for
    // the parent check.
    const engine::Transform* popup = SceneManager::Instance().FindObjectOfType<UpgradeVisualizer>(true)->transform();
    for (engine::UIElement* hit : engine::UI::RaycastAll(middle)) {
        EXPECT_FALSE(hit->transform()->IsChildOf(popup)) << hit->gameObject()->name() << " still takes presses";
    }

    // The next level-up shows it again.
    car()->SetWheelLevel(2);
    app().RunFrames(2);
    EXPECT_TRUE(Visible("WheelUI"));
    EXPECT_TRUE(Visible("ReachedLevelText"));
}

TEST_F(PlayedLevelTest, ALevelThatStartsWithDockedItemsShowsTheDragHintNotTheBuyHint) {
    Seed({{"dock2", 2}}, {{"dock2Type", "wheel"}});
    Launch();
    EXPECT_FALSE(Visible("Tutorial1"));
    EXPECT_TRUE(Visible("Tutorial2"));
    EXPECT_FALSE(Visible("TapHintText")) << "taps earn nothing until the car is set off";

    car()->SetNitroLevel(1);
    app().RunFrames(2);
    EXPECT_FALSE(Visible("Tutorial2")) << "the car runs";
    EXPECT_TRUE(Visible("TapHintText"));
}

TEST_F(PlayedLevelTest, AnItemGrabbedOnItsWayHomeGoesHomeAndAPurchaseNeverTakesItsDock) {
    Seed({{"money", 0}});
    Launch();
    // Written straight to the store, so the controller is asked to check again before the first
    // click.
    PlayerPrefs::SetFloat("money", 1.0e6f);
    controller()->CheckSpawnable();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(engine::UI::Click("BuyButton")) << i;
        app().RunFrames(2);
    }
    // Five entries mean that the five purchases went to five different docks.
    ASSERT_EQ(Items().size(), 5u);
    Upgrader* item = SceneManager::Instance().FindObjectsOfType<Upgrader>().front();
    DockScript* home = item->targetDock.get();
    const engine::Vector3 homePosition = home->transform()->position();

    // Dragged onto the open track, let go, grabbed again on its way back and let go.
    engine::Input::Press(ScreenOf(item->transform()->position()));
    app().RunFrames(1);
    const engine::Vector2 away = ScreenOf(homePosition + engine::Vector3{0, 0, 6});
    for (int i = 1; i <= 8; ++i) {
        // Moves an eighth of the way per frame: i = 4 is halfway, i = 8 is exactly away. Without
        // the cast, i / 8 would be 0 until the last step.
        engine::Input::Move(ScreenOf(homePosition) + (away - ScreenOf(homePosition)) * (static_cast<float>(i) / 8));
        app().RunFrames(1);
    }
    engine::Input::Release();
    app().RunFrames(3);
    // The second grab proves something only if the item is still in flight after three frames.
    ASSERT_EQ(item->moveState, Upgrader::MoveState::goingPos);
    engine::Input::Press(ScreenOf(item->transform()->position()));
    app().RunFrames(1);
    engine::Input::Release();
    app().RunFrames(1);

    // Bought while it flies: the one dock that is really free takes the new item.
    ASSERT_TRUE(engine::UI::Click("BuyButton"));
    app().RunFrames(2);
    app().RunFor(3.0);
    EXPECT_EQ(item->targetDock.get(), home);
    EXPECT_LT(engine::Vector3::Distance(item->transform()->position(), homePosition), 0.01f);
    const std::map<std::string, std::string> before = Items();
    // Had the purchase taken the flying item's dock, two items would share a key and the size
    // would be 5.
    EXPECT_EQ(before.size(), 6u);

    // The map holds copied strings and survives the session; item and home point into the old
    // scene and must not be used from here on.
    session_->Shutdown();
    Launch();
    EXPECT_EQ(Items(), before) << "every item is back after a relaunch";
}
