/*
 * Adapts the ad manager to the interface the game uses. Queries and shows ask StartedManager first
 * and answer false or do nothing when it gives null. Handlers go to static events of the manager
 * class instead, so they can be added before a manager is stored.
 */
#include "Scripts/ManagerGameAds.h"

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

KVAdvertisementManager* ManagerGameAds::StartedManager() {
    // Looked up on every call and never kept, so a manager that starts later is picked up without
    // installing the ads again.
    KVAdvertisementManager* manager = KVAdvertisementManager::StoredInstance();
    return manager != nullptr && manager->_isMediationInitialized ? manager : nullptr;
}

bool ManagerGameAds::IsRewardedVideoAvailable() const {
    KVAdvertisementManager* manager = StartedManager();
    return manager != nullptr && manager->isRewardedVideoAvailable();
}

bool ManagerGameAds::IsInterstitialReady() const {
    KVAdvertisementManager* manager = StartedManager();
    return manager != nullptr && manager->isInterstitialReady();
}

void ManagerGameAds::ShowRewardedVideo(const std::string& item) {
    if (KVAdvertisementManager* manager = StartedManager()) {
        manager->showRewardedVideo(KelvurRewardedAd::RewardedAdCategory::Other, KelvurRewardedAd::RewardedAdSource::Other,
                                   item);
    }
}

IGameAds::Token ManagerGameAds::AddHandler(GameAdsEvent event, std::function<void()> handler) {
    using M = KVAdvertisementManager;
    switch (event) {
    case GameAdsEvent::RewardedShown: return M::OnKelvurAdsRewardedVideoShownEvent.Add(std::move(handler));
    case GameAdsEvent::RewardedLoaded:
        // This event passes an ad unit id that the game's handlers do not take; the wrapper owns
        // the handler and drops the id.
        return M::OnKelvurAdsRewardedVideoLoadedEvent.Add(
            [handler = std::move(handler)](const std::string& /*adUnitId*/) { handler(); });
    case GameAdsEvent::RewardedClosed: return M::OnKelvurAdsRewardedVideoClosedEvent.Add(std::move(handler));
    case GameAdsEvent::InterstitialShown: return M::OnKelvurAdsInterstitialShownEvent.Add(std::move(handler));
    }
    // Reached only by a value outside the enum; PendingReward reads a 0 token as not subscribed.
    return 0;
}

bool ManagerGameAds::RemoveHandler(GameAdsEvent event, Token token) {
    using M = KVAdvertisementManager;
    // A token must come back with the event it was added to, since each case removes from a
    // different static event.
    switch (event) {
    case GameAdsEvent::RewardedShown: return M::OnKelvurAdsRewardedVideoShownEvent.Remove(token);
    case GameAdsEvent::RewardedLoaded: return M::OnKelvurAdsRewardedVideoLoadedEvent.Remove(token);
    case GameAdsEvent::RewardedClosed: return M::OnKelvurAdsRewardedVideoClosedEvent.Remove(token);
    case GameAdsEvent::InterstitialShown: return M::OnKelvurAdsInterstitialShownEvent.Remove(token);
    }
    return false;
}
