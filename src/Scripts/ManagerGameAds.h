#pragma once

#include "Scripts/IGameAds.h"

class KVAdvertisementManager;

// The game's ads over the ad manager: readiness and shows go to the stored manager
// (none yet, or its mediation not started: nothing is available and nothing is shown),
// events to its static events.
class ManagerGameAds final : public IGameAds {
public:
    // The stored manager once its mediation is up, else null. Before that nothing can be
    // ready or load, and asking only has the manager log that it is not initialised.
    static KVAdvertisementManager* StartedManager();

    bool IsRewardedVideoAvailable() const override;
    bool IsInterstitialReady() const override;
    void ShowRewardedVideo(const std::string& item) override;
    Token AddHandler(GameAdsEvent event, std::function<void()> handler) override;
    bool RemoveHandler(GameAdsEvent event, Token token) override;
};
