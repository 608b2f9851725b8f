#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CarSceneFixture.h"
#include "Scripts/DockScript.h"
#include "Scripts/IGameAds.h"
#include "Scripts/Upgrader.h"
#include "engine/StaticEvent.h"
#include "support/SdkState.h"

namespace cartest {

// Adds the economy and the merge area to a BaseScene():
//   - the first level's camera (0, 16, -22) looking 35 degrees down and merge area (10 by
//     6 at z -6, so it spans z -9 to -3);
//   - docks "Dock1".."DockN" on the merge area (keys "dock<i>" and "dock<i>Type"; rows
//     of three at x -3, 0, 3, the first at z -4.5, the second at z -7.5), before the
//     controller;
//   - the item template "Item" (tag "Upgrader", trigger box, models I<T>0..I<T>4 per
//     type with T in W N E R, ID0..ID2 and IC0..IC2, no guns; label "Lvl" on the
//     badge image "Badge"; "Sph"), sliding on "mergeArea", dropped on layer "car"
//     (the car is put on it), flying back at 20 units per second, 4 drawn types;
//   - under "Canvas": the buy button "Buy" (label "BuyCost"), the ad button "BuyAd"
//     (hidden, label "AdCost"), the income button "Income" (label "IncomeCost"), the
//     balance "Money" inside "MoneyBox" (with an animation);
//   - the floating text template "Floating", its pool parent "Pool" and the spawn
//     points "Spawn1", "Spawn2";
//   - the controller's and the car's economy fields, with "Dock1" as the first dock.
void AddEconomy(nlohmann::json& scene, int docks = 3);
// Gives the visualizer its popup: panels "NitroUI", "WheelUI", "RollerUI", "EngineUI",
// labels "Prev" and "Reached", and the animation clips.
void AddPopup(nlohmann::json& scene);
nlohmann::json& ItemFields(nlohmann::json& scene);

// Ads that the test controls: available or not, and shown when the test says.
class FakeGameAds final : public IGameAds {
public:
    bool available = false;
    bool interstitialReady = false;
    int showRequests = 0;

    bool IsRewardedVideoAvailable() const override { return available; }
    bool IsInterstitialReady() const override { return interstitialReady; }
    void ShowRewardedVideo(const std::string& /*item*/) override { ++showRequests; }
    Token AddHandler(GameAdsEvent event, std::function<void()> handler) override {
        return events_.Add(event, std::move(handler));
    }
    bool RemoveHandler(GameAdsEvent event, Token token) override { return events_.Remove(event, token); }

    void RaiseShown() { events_.Raise(GameAdsEvent::RewardedShown); }
    void Raise(GameAdsEvent event) { events_.Raise(event); }
    int handlerCount() const { return events_.Count(GameAdsEvent::RewardedShown); }
    int handlerCount(GameAdsEvent event) const { return events_.Count(event); }

private:
    LocalGameAdsEvents events_;
};

// A car scene with the economy: events and transactions are recorded, the ads are
// the fake, remote configuration starts empty.
class EconomyTest : public CarSceneTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    struct Sent {
        std::string path;
        nlohmann::json body;
    };
    // The analytics events of one type, oldest first.
    std::vector<nlohmann::json> Events(const std::string& type) const;
    std::vector<nlohmann::json> Transactions() const;
    // A parameter of an event by key, whichever kind it has; null when absent.
    static nlohmann::json Param(const nlohmann::json& event, const std::string& key);

    static void SetRemote(const std::vector<std::pair<std::string, std::string>>& entries);
    // Stores an item for a dock of AddEconomy, as saving it would.
    static void StoreDock(int dock, int level, const std::string& type);

    // Active items in creation order, and the active item whose dock is the named one.
    std::vector<Upgrader*> Items() const;
    Upgrader* ItemIn(const std::string& dock) const;
    DockScript* Dock(const std::string& name) const;
    // The screen point of an object's position.
    engine::Vector2 ScreenOf(const std::string& name) const;
    engine::Vector2 ScreenOf(const engine::GameObject& object) const;
    // A real drag through the input layer: press, moves over `steps` frames, a held
    // frame, release, and a frame for the release to land.
    void Drag(engine::Vector2 from, engine::Vector2 to, int steps = 12);
    void Press(engine::Vector2 at, int finger = 0);
    void MoveTo(engine::Vector2 at, int finger = 0);
    void Release(int finger = 0);
    // Taps a UI object's rectangle through the input layer.
    void TapUI(const std::string& name);
    float Money() const;

protected:
    testsupport::ScopedSdkReset sdk_;
    testsupport::ScopedCore core_;
    std::shared_ptr<FakeGameAds> ads_ = std::make_shared<FakeGameAds>();
    std::vector<Sent> sent_;
    std::uint64_t sentToken_ = 0;
};

}  // namespace cartest
