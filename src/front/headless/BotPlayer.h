#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"

class CarLevelManager;
class GameplayController;
class QuestionUpgrader;
class Upgrader;

namespace engine {
class Button;
}  // namespace engine

namespace front {

class GameSession;

// The automatic player of headless runs. It looks at the game as a person looks at the
// screen and answers with one finger through engine::Input only: presses, drags and
// releases at screen points worked out from the main camera and the UI rectangles, so
// every purchase, merge and drop goes through the same handlers a real finger reaches.
//
// What it does, in this order of preference, whenever the finger is free:
//   - while the ad network's full-screen panel is up (it takes every press), it waits
//     out the countdown and taps the panel's close button;
//   - after asking for a rewarded ad it waits a moment for the panel to come up;
//   - after a level is completed, it watches the end-level multiplier's ad when the
//     button shows and an ad is available, else waits for the next button and taps it;
//   - it answers an offer popup that holds the car (question pickup, item-level offer):
//     its watch button when an ad is available (it looks at the offer a few seconds
//     while one may still load), its decline button otherwise;
//   - it takes a boost (automatic tapping, the income multiplier) when its button is
//     usable and an ad is available, unless that ad waits for the end-level multiplier
//     (as for buying with an ad, below);
//   - it taps the open track (off the merge area and the UI) about five times a second,
//     which drives the car and earns the income;
//   - it drops an item on the car when that raises the item's part, to no level beyond
//     the models the car has (an item that would merge with its twin into a still
//     better drop is merged first); once the car runs, one nitro item stays in the
//     docks, because the finish takes the car's nitro back to 0 and a car without
//     nitro earns nothing, so the next level would never start without it;
//   - it merges the lowest pair of equal items;
//   - it buys income when that is affordable and cheaper than the next item;
//   - it buys an item when it can afford one and a dock is free, and with an ad when it
//     cannot pay and the game offers that, unless the finish is in reach with the next
//     level's nitro ready: then the ad waits for the end-level multiplier.
// A barrier that holds the car needs no special case: the game then sells only the
// part that passes it, and the player keeps buying, merging and dropping.
//
// A level counts as completed when the stored level number ("fakeLevelNumber") rises;
// its time is the simulated time since its scene was loaded.
class BotPlayer {
public:
    // `trace`, when given, gets one line per action.
    explicit BotPlayer(GameSession& session, std::ostream* trace = nullptr);
    ~BotPlayer();
    BotPlayer(const BotPlayer&) = delete;
    BotPlayer& operator=(const BotPlayer&) = delete;

    // Reads what the last frame left and injects the input of the next one. Call it
    // once before every frame.
    void Step();

    // The shown number of the level being played: the stored "fakeLevelNumber".
    int level() const { return level_; }
    // Simulated seconds since the current scene was loaded (since the bot started,
    // before the first load).
    double secondsInLevel() const;

    // Raised from Step() for each completed level: its shown number and its time.
    std::function<void(int level, double seconds)> onLevelCompleted;

    struct Stats {
        int taps = 0;
        int purchases = 0;
        int incomePurchases = 0;
        int merges = 0;
        int drops = 0;
        int popupsDeclined = 0;
        int nextTaps = 0;
        int adsWatched = 0;           // rewarded ads watched to the end and closed
        int interstitialsClosed = 0;
        int boostsTaken = 0;
    };
    const Stats& stats() const { return stats_; }

    // Seconds between two taps on the track.
    static constexpr double kTapInterval = 0.2;
    // How far beyond the run window's far end the car's front and a finish trigger reach.
    static constexpr float kFinishReachMargin = 3.5f;
    // How long the bot waits for a rewarded ad it asked for to come up, and how long it
    // then trusts no ad to come before it asks again.
    static constexpr double kAdShowWait = 2.0;
    static constexpr double kAdRetryAfter = 10.0;
    // How long it looks at an offer with a watch button while no ad is available yet.
    static constexpr double kOfferWait = 5.0;

private:
    // One finger gesture, fed to the input one frame at a time.
    struct Gesture {
        enum class Kind { Tap, Drag } kind = Kind::Tap;
        engine::Vector2 from;
        // Where a drag goes, asked again every frame (the car moves); none ends it where it is.
        std::function<std::optional<engine::Vector2>()> target;
        int frame = 0;
    };

    double Now() const;
    void Observe();
    // Feeds the gesture's next frame; false once it is over.
    bool Continue();
    void Trace(const std::string& what) const;

    // The ad network's full-screen panel: true while it is up (the finger waits or
    // closes it).
    bool CloseAdPanel();
    // Whether the bot watches a rewarded ad now: one is available and the last one it
    // asked for did not fail to come.
    bool WantsRewardedAd() const;
    // Taps a watch button and waits for its ad.
    bool WatchAd(engine::Button* watch, const std::string& what);
    bool TakeEndLevelOffer();
    bool TapNextButton();
    bool AnswerPopup();
    bool TryBoost(const CarLevelManager& car);
    // Whether a question offer is declined to keep the nitro buyable.
    static bool SparesTheNitro(const QuestionUpgrader* offer);
    bool TapTrack(const CarLevelManager& car);
    bool HoldBeforeFinish(const CarLevelManager& car, const GameplayController& controller) const;
    // Whether the car's level alone opens the window as far as the finish.
    static bool ReachesFinish(const CarLevelManager& car);
    static int NitroItemsInDocks();
    bool TryDrop(CarLevelManager& car, const GameplayController& controller);
    bool TryMerge();
    bool TryBuyIncome(GameplayController& controller);
    bool TryBuyItem(GameplayController& controller);
    bool TryBuyItemWithAd(const CarLevelManager& car, GameplayController& controller);

    bool TapButton(engine::Button* button, const char* what);
    // Picks the item up where a press reaches it and drags it to the target, which is
    // given the offset between the finger and the item.
    void StartDrag(Upgrader& item, std::function<std::optional<engine::Vector2>(engine::Vector2)> target,
                   const std::string& what);
    std::optional<engine::Vector2> OpenTrackPoint(const CarLevelManager& car);
    bool IsOpenTrack(engine::Vector2 p, const CarLevelManager& car) const;

    GameSession& session_;
    std::ostream* trace_;
    std::optional<Gesture> gesture_;
    std::uint64_t sceneToken_ = 0;
    bool sceneLoaded_ = false;
    double sceneLoadTime_ = 0;
    double start_ = 0;
    double levelStart_ = 0;
    double lastTap_ = -1e9;
    int level_ = 1;
    bool completed_ = false;
    std::optional<engine::Vector2> trackPoint_;
    // When the bot last asked for a rewarded ad that has not come up yet.
    std::optional<double> adAskedAt_;
    double adMissedAt_ = -1e9;
    // The offer popup last looked at, and since when.
    engine::Ref<engine::GameObject> offer_;
    double offerSince_ = 0;
    Stats stats_;
};

}  // namespace front
