#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/StaticEvent.h"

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
    // Raised when a rewarded ad has shown, which is when its reward is granted.
    virtual Token AddRewardedVideoShownHandler(std::function<void()> handler) = 0;
    virtual bool RemoveRewardedVideoShownHandler(Token token) = 0;
};

// The stand-in until the ad mediation lands: no ad is ever available and nothing
// is ever shown.
class NoGameAds final : public IGameAds {
public:
    bool IsRewardedVideoAvailable() const override { return false; }
    bool IsInterstitialReady() const override { return false; }
    void ShowRewardedVideo(const std::string& /*item*/) override {}
    Token AddRewardedVideoShownHandler(std::function<void()> handler) override {
        return shown_.Add(std::move(handler));
    }
    bool RemoveRewardedVideoShownHandler(Token token) override { return shown_.Remove(token); }

private:
    engine::StaticEvent<> shown_;
};

// The ads the game talks to: the stand-in unless another is installed.
namespace GameAds {
// Never null.
std::shared_ptr<IGameAds> Get();
// Null puts the stand-in back.
void Install(std::shared_ptr<IGameAds> ads);
}  // namespace GameAds
