#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/StaticEvent.h"

// What the game's ad buttons listen to.
enum class GameAdsEvent { RewardedShown, RewardedLoaded, RewardedClosed, InterstitialShown };
inline constexpr int kGameAdsEventCount = 4;

// What the game's rewarded buttons and level menus need from the ad manager, and nothing more, so the
// buttons can be built and tested before the ad mediation exists and the mediation
// can be plugged in behind this later.
class IGameAds {
public:
    using Token = engine::StaticEvent<>::Token;

    virtual ~IGameAds() = default;

    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual bool IsInterstitialReady() const = 0;
    // Asks for a rewarded ad with category Other and source Other.
    virtual void ShowRewardedVideo(const std::string& item) = 0;
    // Tokens are never 0 and belong to the event they were added to.
    virtual Token AddHandler(GameAdsEvent event, std::function<void()> handler) = 0;
    virtual bool RemoveHandler(GameAdsEvent event, Token token) = 0;

    // Raised when a rewarded ad has shown, which is when its reward is granted.
    Token AddRewardedVideoShownHandler(std::function<void()> handler) {
        return AddHandler(GameAdsEvent::RewardedShown, std::move(handler));
    }
    bool RemoveRewardedVideoShownHandler(Token token) { return RemoveHandler(GameAdsEvent::RewardedShown, token); }
};

// Events kept in memory, raised by whoever owns them: the stand-ins and test fakes.
class LocalGameAdsEvents {
public:
    IGameAds::Token Add(GameAdsEvent event, std::function<void()> handler) {
        return events_[static_cast<int>(event)].Add(std::move(handler));
    }
    bool Remove(GameAdsEvent event, IGameAds::Token token) { return events_[static_cast<int>(event)].Remove(token); }
    void Raise(GameAdsEvent event) const { events_[static_cast<int>(event)].Raise(); }
    int Count(GameAdsEvent event) const { return static_cast<int>(events_[static_cast<int>(event)].Count()); }

private:
    engine::StaticEvent<> events_[kGameAdsEventCount];
};

// One reward waiting for the next shown rewarded ad: subscribed at most once, so a
// second tap before the ad shows grants nothing twice, and dropped when it runs.
class PendingReward {
public:
    PendingReward() = default;
    PendingReward(const PendingReward&) = delete;
    PendingReward& operator=(const PendingReward&) = delete;
    ~PendingReward() { Drop(); }

    // Subscribes `reward` unless a reward already waits on these ads.
    void Subscribe(const std::shared_ptr<IGameAds>& ads, std::function<void()> reward) {
        if (token_ != 0 && ads_ == ads) return;
        Drop();
        ads_ = ads;
        token_ = ads->AddRewardedVideoShownHandler(std::move(reward));
    }
    void Drop() {
        if (token_ != 0 && ads_) ads_->RemoveRewardedVideoShownHandler(token_);
        token_ = 0;
        ads_.reset();
    }
    bool Waiting() const { return token_ != 0; }

private:
    std::shared_ptr<IGameAds> ads_;
    IGameAds::Token token_ = 0;
};

// The stand-in until the ad mediation lands: no ad is ever available and nothing
// is ever shown.
class NoGameAds final : public IGameAds {
public:
    bool IsRewardedVideoAvailable() const override { return false; }
    bool IsInterstitialReady() const override { return false; }
    void ShowRewardedVideo(const std::string& /*item*/) override {}
    Token AddHandler(GameAdsEvent event, std::function<void()> handler) override {
        return events_.Add(event, std::move(handler));
    }
    bool RemoveHandler(GameAdsEvent event, Token token) override { return events_.Remove(event, token); }

private:
    LocalGameAdsEvents events_;
};

// The ads the game talks to: the stand-in unless another is installed.
namespace GameAds {
// Never null.
std::shared_ptr<IGameAds> Get();
// Null puts the stand-in back.
void Install(std::shared_ptr<IGameAds> ads);
}  // namespace GameAds
