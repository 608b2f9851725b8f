#pragma once

#include "Scripts/IGameAds.h"

// The game's ads over the ad manager: readiness and shows go to the stored manager
// (none yet: nothing is available and nothing is shown), events to its static events.
class ManagerGameAds final : public IGameAds {
public:
    bool IsRewardedVideoAvailable() const override;
    bool IsInterstitialReady() const override;
    void ShowRewardedVideo(const std::string& item) override;
    Token AddHandler(GameAdsEvent event, std::function<void()> handler) override;
    bool RemoveHandler(GameAdsEvent event, Token token) override;
};
