// The banner: load, show, retry and its SDK handlers.
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

#include <algorithm>
#include <cctype>

#include "QuorvaneAds/KelvurAdsAndroid.h"
#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneAds/Model/KVAdFormat.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/ColorUtility.h"
#include "engine/Console.h"

namespace {

// How long after mediation started a banner request still waits for the SDK to settle.
constexpr std::int64_t kBannerSettleMs = 2000;
// This is a fixed sleep, not the remainder of the window: a request made 1500 ms after mediation
// started still waits the whole two seconds.
constexpr double kBannerSettleWaitSeconds = 2;
constexpr int kHeaderBiddingBannerWidth = 320;
constexpr int kHeaderBiddingBannerHeight = 50;

// The SDK takes "#rrggbb", or "#aarrggbb" for a colour that is not opaque.
std::string SdkColorText(const engine::Color& color) {
    // The engine gives eight hex digits without a '#', alpha last, and the SDK wants alpha first.
    // Half-transparent red "FF000080" becomes "#80ff0000", while opaque red "FF0000FF" loses its
    // alpha and becomes "#ff0000". Lowercasing has to come before the "ff" test, which would not
    // match "FF".
    std::string rgba = engine::ColorUtility::ToHtmlStringRGBA(color);
    std::transform(rgba.begin(), rgba.end(), rgba.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string alpha = rgba.substr(6, 2);
    return alpha == "ff" ? "#" + rgba.substr(0, 6) : "#" + alpha + rgba.substr(0, 6);
}

void SendBannerEvent(const std::string& type, const Ilrd& record) {
    Quorvane::AdEventV2(type, Ilrd::ConvertToJson(record));
}

}  // namespace

// Starts a load chain: LoadBannerRoutine, the request, and any retry after a failure. The chain is
// open until a banner loads, the retry finds no wait to use, or destroyBanner ends it. Before
// mediation is ready the call does nothing, not even storing autoShow.
void KVAdvertisementManager::loadBanner(bool autoShow) {
    if (!IsMediationReady()) return;
    // Stored ahead of the chain check, so a call made while a load is under way still decides
    // whether that banner is shown when it arrives.
    _isBannerAutoShowEnabled = autoShow;
    // One chain at a time: a host that asks again while no banner has loaded (the game
    // asks every few seconds) must not start another load that retries on its own.
    if (bannerChain_ != BannerChain::Idle) return;
    bannerChain_ = BannerChain::Loading;
    // A new id makes header-bidding answers that belong to an earlier chain stale; RequestBanner's
    // callbacks compare against it.
    ++bannerChainId_;
    bannerRoutine_ = StartCoroutine(LoadBannerRoutine());
}

// The handle of this routine is kept in bannerRoutine_, so destroyBanner can stop it during either
// wait, before anything has been requested.
engine::Routine KVAdvertisementManager::LoadBannerRoutine() {
    while (!_isMediationInitialized) co_await engine::NextFrame{};
    // Measured from the start of mediation: at 1500 ms the routine sleeps first, at 3000 ms it
    // requests at once. Exactly 2000 ms still counts as settling.
    if (Utils::Timestamp() - _mediationInitializeTime <= kBannerSettleMs) {
        co_await engine::WaitForSecondsRealtime(kBannerSettleWaitSeconds);
    }
    RequestBanner();
    if (_bannerBackgroundColor.empty() || sdk_ == nullptr) co_return;
    // A colour text that does not parse is skipped without an error, and the SDK's own background
    // stays.
    if (const std::optional<engine::Color> color = engine::ColorUtility::TryParseHtmlString(_bannerBackgroundColor)) {
        sdk_->SetBannerBackgroundColor(_bannerAdUnit, SdkColorText(*color));
    }
}

void KVAdvertisementManager::RequestBanner() {
    QuorvaneLog::Log(EventsTag, "RequestBanner");
    // Raised before the event is built, so the request and the load, failure and click events that
    // follow it carry the same cycle id.
    ++bannerAdCycleId;
    SendBannerEvent("OnBannerRequested", Ilrd::CreateIlrd(_bannerAdUnit, KVAdFormat::Banner, bannerAdCycleId));
    if (_vornaPublishingAdapter) _vornaPublishingAdapter->LogAdLoadEvent(_bannerAdUnit);
    // Without a header-bidding slot there is no bid to wait for, and the banner is created
    // straight away.
    if (_amazonBannerSlotId.empty()) {
        CreateMaxBannerAd();
        return;
    }
    // The bid (or why there is none) goes with the banner's load as a local extra.
    const engine::Ref<KVAdvertisementManager> self = self_;
    const std::uint64_t chain = bannerChainId_;
    // The answer may come after the manager is gone, after destroyBanner, or during a newer chain.
    // This yields the manager only if it still exists, its chain id is the captured one and the
    // SDK is set; otherwise the answer is dropped and no banner is created from it.
    const auto current = [self, chain]() -> KVAdvertisementManager* {
        KVAdvertisementManager* manager = self.get();
        return manager != nullptr && manager->bannerChainId_ == chain && manager->sdk_ != nullptr ? manager : nullptr;
    };
    platform::HeaderBiddingSdk::Get()->RequestBanner(
        _amazonBannerSlotId, kHeaderBiddingBannerWidth, kHeaderBiddingBannerHeight,
        [current](const platform::HeaderBiddingResponse& response) {
            KVAdvertisementManager* manager = current();
            if (manager == nullptr) return;
            QuorvaneLog::Log(HeaderBiddingTag, "Banner success: " + response.ToString());
            // The bid has to be attached before CreateMaxBannerAd, so that it is already in place
            // when the SDK creates the banner.
            manager->sdk_->SetBannerLocalExtraParameter(manager->_bannerAdUnit, platform::kHeaderBiddingResponseKey,
                                                        response);
            manager->CreateMaxBannerAd();
        },
        [current](const platform::HeaderBiddingError& error) {
            KVAdvertisementManager* manager = current();
            if (manager == nullptr) return;
            QuorvaneLog::Log(HeaderBiddingTag, "Banner failed: " + error.message);
            manager->sdk_->SetBannerLocalExtraParameter(manager->_bannerAdUnit, platform::kHeaderBiddingErrorKey,
                                                        error);
            // A failed bid still leads to a banner; the auction merely runs without a
            // header-bidding offer.
            manager->CreateMaxBannerAd();
        });
}

void KVAdvertisementManager::CreateMaxBannerAd() {
    if (sdk_ == nullptr) return;
    sdk_->CreateBanner(_bannerAdUnit, platform::BannerPosition::BottomCenter);
    sdk_->SetBannerPlacement(_bannerAdUnit, BannerPlacement);
    sdk_->SetBannerExtraParameter(_bannerAdUnit, "adaptive_banner", _isAdaptiveBannerEnabled ? "True" : "False");
}

engine::Routine KVAdvertisementManager::RequestBannerAgain() {
    // No value means there is no wait to use, so the chain ends here. Going back to Idle matters:
    // left in RetryWait, loadBanner would refuse each later call.
    const std::optional<int> wait = RetryWaitAt(bannerRequestTimerIndex);
    if (!wait.has_value()) {
        engine::Console::Error(NotInitializedError);
        EndBannerChain();
        co_return;
    }
    co_await engine::WaitForSecondsRealtime(*wait);
    // Steps through the list and wraps: with three waits the index goes 0, 1, 2, 0.
    // OnAdLoadedEvent sets it back to 0.
    bannerRequestTimerIndex = (bannerRequestTimerIndex + 1) % static_cast<int>(timers->size());
    // The wait was this chain's: the load it asks for continues it.
    bannerChain_ = BannerChain::Idle;
    loadBanner(true);
}

// Besides freeing the chain for a new loadBanner, this raises the id, so a bid answer still on its
// way finds itself stale.
void KVAdvertisementManager::EndBannerChain() {
    bannerChain_ = BannerChain::Idle;
    ++bannerChainId_;
}

void KVAdvertisementManager::showBanner() {
    if (!IsMediationReady() || sdk_ == nullptr) return;
    sdk_->ShowBanner(_bannerAdUnit);
}

void KVAdvertisementManager::hideBanner() {
    if (sdk_ != nullptr) sdk_->HideBanner(_bannerAdUnit);
}

void KVAdvertisementManager::destroyBanner() {
    // The order is stop, end the chain, destroy. Without the first two steps a waiting retry or a
    // late bid answer could create the banner again after it was destroyed.
    if (bannerRoutine_) StopCoroutine(bannerRoutine_);
    bannerRoutine_ = {};
    EndBannerChain();
    if (sdk_ != nullptr) sdk_->DestroyBanner(_bannerAdUnit);
}

void KVAdvertisementManager::SetBannerBackground(const std::string& backgroundColor) {
    // Only stored here. LoadBannerRoutine reads it after its request, so a banner that is already
    // up keeps its colour until a later load.
    _bannerBackgroundColor = backgroundColor;
}

void KVAdvertisementManager::SetAdaptiveBannerEnabled(bool enabled) { _isAdaptiveBannerEnabled = enabled; }

float KVAdvertisementManager::GetBannerHeight() {
    // Callers must check for -1 before using the result in a layout; it means the height is not
    // known yet.
    if (!IsMediationReady() || sdk_ == nullptr) return -1;
    return KelvurAdsAndroid::ConvertDpToPixel(sdk_->GetAdaptiveBannerHeight(-1));
}

// ---- SDK handlers ----

void KVAdvertisementManager::OnAdLoadedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnAdLoadedEvent: " + adInfo.ToString());
    // A banner that loaded (a refresh, say) while a retry waited makes that retry moot.
    if (bannerChain_ == BannerChain::RetryWait && bannerRoutine_) StopCoroutine(bannerRoutine_);
    bannerChain_ = BannerChain::Idle;
    // The next failure starts again from the first wait in the list.
    bannerRequestTimerIndex = 0;
    SendBannerEvent("OnAdLoadedEvent", Ilrd::CreateIlrd(adInfo, KVAdFormat::Banner, bannerAdCycleId, false));
    if (_vornaPublishingAdapter) {
        _vornaPublishingAdapter->LogAdLoadedEvent("", adInfo.creativeId, adInfo.latencyMillis);
        _vornaPublishingAdapter->LogAdLoadedDetailsEvent(adUnitId, "", adInfo.networkName, QJAdFormat::Banner,
                                                         adInfo.revenue);
    }
    OnKelvurAdsAdLoadedEvent.Raise();
    // Runs after the listeners have been told, so they hear of the load before the banner is asked
    // to appear.
    if (_isBannerAutoShowEnabled) showBanner();
    StartCoroutine(Quorvane::ResetSoundWithDelay());
}

void KVAdvertisementManager::OnAdFailedEvent(const std::string& adUnitId,
                                             const platform::MediationErrorInfo& errorInfo) {
    QuorvaneLog::Log(EventsTag, "OnAdFailedEvent: " + errorInfo.ToString());
    // A failure while a retry already waits starts no second one.
    if (bannerChain_ != BannerChain::RetryWait) {
        // Set before the routine starts, because the routine may end the chain itself when it has
        // no wait. Setting it afterwards could overwrite that Idle and block later loads.
        bannerChain_ = BannerChain::RetryWait;
        bannerRoutine_ = StartCoroutine(RequestBannerAgain());
    }
    SendBannerEvent("OnAdFailedEvent", Ilrd::CreateError(errorInfo, adUnitId, KVAdFormat::Banner, bannerAdCycleId));
    if (_vornaPublishingAdapter) {
        _vornaPublishingAdapter->LogAdLoadFailedEvent("", errorInfo.latencyMillis, static_cast<int>(errorInfo.code),
                                                      errorInfo.message);
    }
    OnKelvurAdsAdFailedEvent.Raise(errorInfo.message);
}

void KVAdvertisementManager::OnAdClickedEvent(const std::string& /*adUnitId*/,
                                              const platform::MediationAdInfo& adInfo) {
    SendBannerEvent("OnAdClickedEvent", Ilrd::CreateIlrd(adInfo, KVAdFormat::Banner, bannerAdCycleId, false));
    if (_vornaPublishingAdapter) _vornaPublishingAdapter->LogAdClickEvent("", adInfo.creativeId, adInfo.latencyMillis);
    OnKelvurAdsAdClickedEvent.Raise();
}

void KVAdvertisementManager::OnAdCollapsedEvent(const std::string& /*adUnitId*/,
                                                const platform::MediationAdInfo& adInfo) {
    // Collapse and expand are not passed to the publishing adapter; they go out as an ad event and
    // to listeners, who get the network name.
    SendBannerEvent("OnAdCollapsedEvent", Ilrd::CreateIlrd(adInfo, KVAdFormat::Banner, bannerAdCycleId, false));
    OnKelvurAdsAdCollapsedEvent.Raise(adInfo.networkName);
}

void KVAdvertisementManager::OnAdExpandedEvent(const std::string& /*adUnitId*/,
                                               const platform::MediationAdInfo& adInfo) {
    SendBannerEvent("OnAdExpandedEvent", Ilrd::CreateIlrd(adInfo, KVAdFormat::Banner, bannerAdCycleId, false));
    OnKelvurAdsAdExpandedEvent.Raise(adInfo.networkName);
}
