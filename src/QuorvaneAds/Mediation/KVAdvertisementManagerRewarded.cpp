// The rewarded cycle, the result handed to the game, and the rewarded replacement: an
// interstitial whose eCPM beats the best ready rewarded ad by the configured multiple is
// shown in the rewarded slot, and its close rewards the player.
#include <exception>

#include <fmt/format.h>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneAds/Model/KVAdFormat.h"
#include "QuorvaneCore/Core/KelvurEventUtils.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/Time.h"

// Takes a rewarded ad from request to result: loads fill the ready flags and eCPMs, a show picks a
// unit, and the close or a failed show reports to the game and asks for a refill. Units come from
// a post-bid chain, from high, mid and normal bid floor units, or from a single unit, with the
// chain taking precedence. The record being loaded is replaced on each request, so
// showRewardedVideo first sets _shownRewardedAd from it, and later events read that one.
// _isRewardAvailable is cleared when an ad appears, set by the reward and read by CheckReward at
// the close.
void KVAdvertisementManager::RequestRewardedAd(const std::string& adUnitId) {
    QuorvaneLog::Log(EventsTag, "RequestRewardedAd: " + adUnitId);
    if (sdk_ == nullptr) return;
    PostBidAdUnitManager* chain = RewardedChain();
    if (chain != nullptr) {
        // A cycle is one pass over the units, so only its first unit raises the id and the rest
        // share it. With units A, B and C, requesting A moves cycle 4 to 5, and B and C are
        // reported under 5. Without a chain the high unit plays that part; the test for an empty
        // id keeps an unset high unit from matching an empty request.
        if (chain->IsFirstUnit(adUnitId)) ++rewardedAdCycleId;
    } else if (!_rewardedVideoHighAdUnit.empty() && adUnitId == _rewardedVideoHighAdUnit) {
        ++rewardedAdCycleId;
    }

    // Built after the increment above, so that the event carries the id of the cycle this request
    // opens.
    Ilrd ilrd = Ilrd::CreateIlrd(adUnitId, KVAdFormat::RewardedAd, rewardedAdCycleId);
    ApplyPostbidIlrdByAdUnitId(&ilrd, chain, adUnitId, std::nullopt, true);
    SendAdEvent("OnRewardedRequested", ilrd);
    WithPublishing([&adUnitId](IVornaPublishingQuorvaneAdapter& publishing) { publishing.LogAdLoadEvent(adUnitId); });
    // From here on RewardedRecord belongs to this request. An ad already on screen must therefore
    // be looked up through ShownRewardedRecord.
    _kelvurRewardedAd = KelvurRewardedAd::RefreshAd();

    // Header bidding is for the first request that has an Amazon slot. The flag is dropped only
    // when it is used, so requests made while the slot id is empty leave it set.
    const bool headerBidding = isFirstRewardedVideoRequest && !_amazonRewardedVideoSlotId.empty();
    if (headerBidding) isFirstRewardedVideoRequest = false;
    LoadFullscreen(true, adUnitId, headerBidding);
}

// The id is empty when the single-unit set-up retries; the chain and the bid floor pass the unit
// that failed.
engine::Routine KVAdvertisementManager::RequestRewardedAgain(std::string adUnitId) {
    return RetryFullscreen(true, std::move(adUnitId));
}

// Picks the unit by set-up and asks whether it is ready. With the bid floor on, the first of high
// and mid flagged as loaded decides the answer; normal is asked when neither is flagged.
bool KVAdvertisementManager::isRewardedVideoAvailable() {
    if (!IsMediationReady() || sdk_ == nullptr) return false;
    if (PostBidAdUnitManager* chain = RewardedChain()) return BestReadyUnit(chain, true) != nullptr;
    if (!(_isBidFloorEnabled && _isBidFloorRwEnabled)) return IsAdUnitReady(_rewardedVideoAdUnit, true);
    for (const std::string* id : {&_rewardedVideoHighAdUnit, &_rewardedVideoMidAdUnit}) {
        if (IsLoaded(_rewardedAdUnitIdStatus, *id)) return IsAdUnitReady(*id, true);
    }
    return IsAdUnitReady(_rewardedVideoNormalAdUnit, true);
}

// Records the tap, looks for a replacement interstitial, and only without one picks a rewarded
// unit. The outcome comes later through the SDK callbacks, so the state they read has to be set
// before the SDK is told to show.
void KVAdvertisementManager::showRewardedVideo(KelvurRewardedAd::RewardedAdCategory category,
                                               KelvurRewardedAd::RewardedAdSource source, const std::string& item) {
    if (!IsMediationReady() || sdk_ == nullptr) return;
    // Comes before the checks below, so a tap is recorded even when nothing can be shown. The
    // returned record also supplies the identity of a replacement.
    KelvurRewardedAd& record = KelvurRewardedAd::ShowTapped(RewardedRecord(), category, source, item);
    // A replacement in flight whose unit is no longer ready is taken to be showing, so a second
    // tap is ignored. If that unit still reads as ready, the show did not use it up, and the code
    // goes on to clear the old state and start again.
    if (_isRewardedReplacementInFlight && !_replacementRequestedUnitId.empty() &&
        !IsAdUnitReady(_replacementRequestedUnitId, false)) {
        QuorvaneLog::Log(ReplacementTag, "showRewardedVideo ignored, replacement already in progress");
        return;
    }
    // The start of the display duration for both routes; the close handler and
    // OnReplacementDismissed read it and then reset it.
    _rewardedShowRequestedAt = UtcNow();
    _isRewardedReplacementInFlight = false;
    _replacementRequestedUnitId.clear();

    const std::string replacement = GetRewardedReplacementInterstitialUnit();
    if (!replacement.empty()) {
        // The rewarded record is kept as the shown one even though an interstitial appears: the
        // result, the refresh and a possible fallback all work on it.
        _shownRewardedAd = _kelvurRewardedAd;
        _replacementRequestedUnitId = replacement;
        _isRewardedReplacementInFlight = true;
        // The unit id comes first because LogRevenue compares it with the unit that was paid. The
        // rest is taken from the record of this tap, so the revenue carries what the game passed
        // in.
        _activeReplacementImpression =
            ReplacementImpression{replacement, record.adUuid, record._category, record._source, record._item};
        QuorvaneLog::Log(ReplacementTag, "showRewardedVideo showing interstitial instead, unit: " + replacement);
        sdk_->ShowInterstitial(replacement);
        return;
    }

    std::string id;
    if (PostBidAdUnitManager* chain = RewardedChain()) {
        // Null means that no unit of the chain is ready, and the show ends here.
        const PostBidAdUnitState* unit = BestReadyUnit(chain, true);
        if (unit == nullptr) return;
        QuorvaneLog::Log(PostBidAdUnitManager::Tag, "showRewardedVideo, unit[" + std::to_string(unit->Index) + "]");
        id = unit->Id;
    } else if (!(_isBidFloorEnabled && _isBidFloorRwEnabled)) {
        if (!IsAdUnitReady(_rewardedVideoAdUnit, true)) return;
        id = _rewardedVideoAdUnit;
    } else if (IsAdUnitReady(_rewardedVideoHighAdUnit, true)) {
        QuorvaneLog::Log(BidFloorTestTag, "showRewardedVideo, high");
        id = _rewardedVideoHighAdUnit;
    } else if (IsAdUnitReady(_rewardedVideoMidAdUnit, true)) {
        QuorvaneLog::Log(BidFloorTestTag, "showRewardedVideo, mid");
        id = _rewardedVideoMidAdUnit;
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "showRewardedVideo, normal");
        id = _rewardedVideoNormalAdUnit;
    }
    // Must come before the show: the refill at the close replaces _kelvurRewardedAd, while the
    // result, the click and the revenue still need the record of this ad.
    _shownRewardedAd = _kelvurRewardedAd;
    sdk_->ShowRewardedAd(id);
}

// The one place where the game's handler is called. A std::exception from it is caught here, so
// callers can still send their events and finish the close. Without a handler nothing happens.
void KVAdvertisementManager::ReportRewardedResult(KVRewardedAdResult result) {
    if (!rewardedAdResultCallback) return;
    try {
        rewardedAdResultCallback(result);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(EventsTag, std::string("The rewarded result handler failed: ") + e.what(), false);
    }
}

// Turns the flag into the result for the game, so the flag must be settled before the call. With
// the reward it only reports Finished. Otherwise the shown record is marked as skipped before it
// is refreshed, as the mark has to land on the ad that was closed. The flag is not cleared here;
// the next shown event does that.
void KVAdvertisementManager::CheckReward() {
    if (_isRewardAvailable) {
        ReportRewardedResult(KVRewardedAdResult::Finished);
        return;
    }
    KelvurRewardedAd::VideoSkipped(ShownRewardedRecord());
    RefreshRewardedRecordAfterShow();
    ReportRewardedResult(KVRewardedAdResult::Skipped);
}

// Besides noting the load, this drives the chain on: each loaded unit leads to the request for the
// next, until the chain ends, the next unit is disabled or a pending show takes over.
void KVAdvertisementManager::OnRewardedVideoLoadedEvent(const std::string& adUnitId,
                                                        const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnRewardedVideoLoadedEvent: " + adInfo.ToString());
    // Revenue is per impression and eCPM per thousand: 0.012 becomes 12. The stored value is what
    // a replacement is later weighed against.
    const double ecpm = adInfo.revenue * 1000;
    _loadedEcpmByAdUnit[adUnitId] = ecpm;
    PostBidAdUnitManager* chain = RewardedChain();
    std::optional<double> loadedMultiplier;
    if (chain != nullptr) {
        _rewardedAdUnitIdStatus[adUnitId] = true;
        bool shownPending = false;
        // Set by OnRewardedVideoFailedToPlayEvent when it had nothing to fall back on. Only the
        // awaited unit triggers the show, and the flag and id are cleared first, so that a later
        // load of the same unit is not shown unasked.
        if (_pendingRewardedShowAfterFail && adUnitId == _pendingShowRewardedAdUnitId) {
            _pendingRewardedShowAfterFail = false;
            _pendingShowRewardedAdUnitId.clear();
            QuorvaneLog::Log(PostBidAdUnitManager::Tag,
                             "Rewarded pending show: unit " + adUnitId + " loaded. Showing now");
            sdk_->ShowRewardedAd(adUnitId);
            shownPending = true;
        }
        PostBidAdUnitState* unit = chain->GetUnit(adUnitId);
        if (unit != nullptr) {
            // The multiplier is kept for the load event below; it stays empty for a unit the chain
            // does not know and for the other set-ups.
            loadedMultiplier = NoteChainLoad(*chain, *unit, ecpm, true);
            const PostBidAdUnitState* next = chain->GetNextUnit(unit);
            if (shownPending) {
                // The pending show goes on with this unit; the chain waits for its close.
            } else if (next != nullptr && !chain->IsUnitDisabledDueToConsecutiveFails(next)) {
                QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Requesting next rewarded unit: [{0}] {1}", next->Index,
                                 next->Id);
                RequestRewardedAd(next->Id);
            } else {
                // Reached at the end of the chain or before a disabled unit; only the second is
                // logged. Either way the pass is over and the cycle is reset. With units 0, 1 and
                // 2, the load of 2 finds no next unit and ends here.
                if (next != nullptr) {
                    QuorvaneLog::Log(PostBidAdUnitManager::Tag,
                                     "Rewarded loaded unit[{0}] {1}. Next unit[{2}] {3} disabled (consecutive fails). "
                                     "Not requesting",
                                     unit->Index, unit->Id, next->Index, next->Id);
                }
                chain->ResetCycle();
            }
        }
    } else if (adUnitId != _rewardedVideoAdUnit) {
        QuorvaneLog::Log(BidFloorTestTag, "OnRewardedVideoLoadedEvent ad unit id : " + adUnitId);
        _rewardedAdUnitIdStatus[adUnitId] = true;
        // The bid floor walks down the same way without a chain: high loaded requests mid, mid
        // loaded requests normal, and normal ends the pass.
        if (adUnitId == _rewardedVideoHighAdUnit) {
            QuorvaneLog::Log(BidFloorTestTag, "OnRewardedVideoLoadedEvent high.. request mid");
            RequestRewardedAd(_rewardedVideoMidAdUnit);
        } else if (adUnitId == _rewardedVideoMidAdUnit) {
            QuorvaneLog::Log(BidFloorTestTag, "OnRewardedVideoLoadedEvent mid.. request norm");
            RequestRewardedAd(_rewardedVideoNormalAdUnit);
        }
    }
    rewardedRequestTimerIndex = 0;

    Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::RewardedAd, rewardedAdCycleId, true);
    ApplyPostbidIlrdByAdUnitId(&ilrd, chain, adUnitId, loadedMultiplier, true);
    SendAdEvent("OnRewardedVideoLoadedEvent", ilrd);
    const std::string adUuid = RewardedRecord().adUuid;
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdLoadedEvent(adUuid, adInfo.creativeId, adInfo.latencyMillis);
        publishing.LogAdLoadedDetailsEvent(adUnitId, adUuid, adInfo.networkName, QJAdFormat::Rewarded, adInfo.revenue);
    });
    OnKelvurAdsRewardedVideoLoadedEvent.Raise(adInfo.networkName);
    StartCoroutine(Quorvane::ResetSoundWithDelay());
}

// Schedules a retry through a coroutine, reports the failure and swaps the record for a fresh one.
// What gets retried depends on the set-up.
void KVAdvertisementManager::OnRewardedVideoFailedEvent(const std::string& adUnitId,
                                                        const platform::MediationErrorInfo& errorInfo) {
    QuorvaneLog::Log(EventsTag, "OnRewardedVideoFailedEvent: " + errorInfo.ToString());
    PostBidAdUnitManager* chain = RewardedChain();
    if (chain != nullptr) {
        _rewardedAdUnitIdStatus[adUnitId] = false;
        // Ids the chain does not hold get their flag cleared but no retry.
        if (chain->GetUnit(adUnitId) != nullptr) StartCoroutine(RequestRewardedAgain(adUnitId));
    } else if (adUnitId == _rewardedVideoAdUnit) {
        StartCoroutine(RequestRewardedAgain(""));
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnRewardedVideoFailedEvent ad unit id : " + adUnitId);
        _rewardedAdUnitIdStatus[adUnitId] = false;
        StartCoroutine(RequestRewardedAgain(adUnitId));
    }

    Ilrd ilrd = Ilrd::CreateError(errorInfo, adUnitId, KVAdFormat::RewardedAd, rewardedAdCycleId);
    ApplyPostbidIlrdLoadFailed(&ilrd, chain, adUnitId);
    SendAdEvent("OnRewardedVideoFailedEvent", ilrd);
    // A reference to the record of the failed request. It is logged and marked as failed before
    // _kelvurRewardedAd is replaced below, and must not be used after that.
    KelvurRewardedAd& record = RewardedRecord();
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdLoadFailedEvent(record.adUuid, errorInfo.latencyMillis, static_cast<int>(errorInfo.code),
                                        errorInfo.message);
    });
    KelvurRewardedAd::VideoFailedToPlay(record);
    _kelvurRewardedAd = KelvurRewardedAd::RefreshAd();
    OnKelvurAdsRewardedVideoFailedEvent.Raise(adUnitId, errorInfo.message);
}

void KVAdvertisementManager::OnRewardedVideoShownEvent(const std::string& adUnitId,
                                                       const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnRewardedVideoShownEvent: " + adInfo.ToString());
    // Clears the reward of an earlier show; otherwise a skipped ad would be reported as Finished
    // at its close.
    _isRewardAvailable = false;
    PostBidAdUnitManager* chain = RewardedChain();
    if (chain != nullptr) {
        if (chain->GetUnit(adUnitId) != nullptr) chain->SetCycleStartUnit(adUnitId);
        // A unit on screen is used up, so it counts as not loaded until its next load event.
        _rewardedAdUnitIdStatus[adUnitId] = false;
    } else if (adUnitId != _rewardedVideoAdUnit) {
        QuorvaneLog::Log(BidFloorTestTag, "OnRewardedVideoShownEvent ad unit id : " + adUnitId);
        _rewardedAdUnitIdStatus[adUnitId] = false;
    }
    Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::RewardedAd, rewardedAdCycleId, true);
    ApplyPostbidIlrdByAdUnitId(&ilrd, chain, adUnitId, GetPostbidShownFloorMultiplier(chain, adUnitId), false);
    SendAdEvent("OnRewardedVideoShownEvent", ilrd);
    KelvurRewardedAd::VideoShown(ShownRewardedRecord(), ilrd);
    OnKelvurAdsRewardedVideoShownEvent.Raise();
}

// Only notes that the reward was earned and announces it. The game's result waits for the close,
// where CheckReward reads the flag.
void KVAdvertisementManager::OnRewardedVideoReceivedRewardEvent(const std::string& adUnitId,
                                                                const platform::MediationReward& /*reward*/,
                                                                const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnRewardedVideoReceivedRewardEvent: " + adInfo.ToString());
    _isRewardAvailable = true;
    if (_rewardedPostBidConfig.PostBidEnabled() && _rewardedPostBidManager != nullptr) {
        _rewardedPostBidManager->SetCycleStartUnit(adUnitId);
    }
    SendAdEvent("OnRewardedVideoReceivedRewardEvent",
                Ilrd::CreateIlrd(adInfo, KVAdFormat::RewardedAd, rewardedAdCycleId, false));
    OnKelvurAdsRewardedVideoReceivedRewardEvent.Raise(adInfo.networkName);
    KelvurEventUtils::GetInstance().SendRewardedEvents();
}

// Asks for the refill first and settles the reward after it. The order works because the result is
// read from the shown record, which the refill request leaves alone.
void KVAdvertisementManager::OnRewardedVideoClosedEvent(const std::string& adUnitId,
                                                        const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnRewardedVideoClosedEvent: " + adInfo.ToString());
    _lastTimeRewardedDisplayed = static_cast<float>(engine::Time::realtimeSinceStartup());
    // Makes the interstitial level frequency count from here: with a frequency of 2 and a close at
    // level 10, level 11 is refused and level 12 passes CheckLevelRules.
    if (_rewardedResetsInterLevelFrequency) _lastLevelAdDisplayed = CurrentLevel();

    if (PostBidAdUnitManager* chain = RewardedChain()) {
        chain->SetCycleStartUnit(adUnitId);
        _rewardedAdUnitIdStatus[adUnitId] = false;
        // Requests the first unit that is not ready and stops; its load event then asks for the
        // following ones. With unit 0 still ready and 1 empty, 1 is requested. If all are ready,
        // nothing is.
        for (const PostBidAdUnitState* unit = chain->GetFirstUnit(); unit != nullptr; unit = chain->GetNextUnit(unit)) {
            if (IsAdUnitReady(unit->Id, true)) continue;
            QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Rewarded closed. Requesting unit[{0}] to refill (from cycle start)",
                             unit->Index);
            RequestRewardedAd(unit->Id);
            break;
        }
    } else if (adUnitId == _rewardedVideoAdUnit) {
        RequestRewardedAd(_rewardedVideoAdUnit);
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnRewardedVideoClosedEvent ad unit id : " + adUnitId);
        _rewardedAdUnitIdStatus[adUnitId] = false;
        // Whichever unit was closed, the pass restarts at high, which also opens a new cycle id.
        RequestRewardedAd(_rewardedVideoHighAdUnit);
    }

    // Taken and cleared before CheckReward, because the game's handler may start another show at
    // once and set a new start time.
    const std::optional<std::int64_t> displayed = MillisSince(_rewardedShowRequestedAt);
    _rewardedShowRequestedAt.reset();
    bool grantedOnDismiss = false;
    // With the remote switch on, closing an ad without its reward still grants one. It raises the
    // same events as a real reward and sets the flag, so CheckReward reports Finished;
    // grantedOnDismiss tells the two apart in the close event.
    if (!_isRewardAvailable && RemoteConfig::GetInstance().GetBool("toolbay_rewarded_grant_on_dismiss_enabled", false)) {
        _isRewardAvailable = true;
        grantedOnDismiss = true;
        QuorvaneLog::Log(GrantTag, "Granting reward on dismiss");
        OnKelvurAdsRewardedVideoReceivedRewardEvent.Raise(adInfo.networkName);
        KelvurEventUtils::GetInstance().SendRewardedEvents();
    }
    // Must follow the grant above, since it reads the flag just set.
    CheckReward();

    Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::RewardedAd, rewardedAdCycleId, false);
    ilrd.displayDuration = displayed;
    if (grantedOnDismiss) ilrd.grantedOnDismiss = true;
    SendAdEvent("OnRewardedVideoClosedEvent", ilrd);
    OnKelvurAdsRewardedVideoClosedEvent.Raise();
    StartCoroutine(Quorvane::ResetSoundWithDelay());
}

// Tries to save the show before giving up. A chain first falls back to an earlier ready unit, then
// requests an empty one and shows it once loaded. Both return early, so the game hears of no
// failure while another ad may still appear.
void KVAdvertisementManager::OnRewardedVideoFailedToPlayEvent(const std::string& adUnitId,
                                                              const platform::MediationErrorInfo& errorInfo,
                                                              const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnRewardedVideoFailedToPlayEvent: " + errorInfo.ToString());
    if (PostBidAdUnitManager* chain = RewardedChain()) {
        _rewardedAdUnitIdStatus[adUnitId] = false;
        if (const PostBidAdUnitState* unit = chain->GetUnit(adUnitId)) {
            // As for interstitials, the failed unit itself is no fallback.
            for (const PostBidAdUnitState* p = chain->GetPreviousUnit(unit); p != nullptr; p = chain->GetPreviousUnit(p)) {
                // Walks back from the failed unit and takes the nearest ready one: if 3 fails, 2
                // is empty and 1 is ready, 1 is shown.
                if (!IsAdUnitReady(p->Id, true)) continue;
                QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Rewarded show fail for unit[{0}]. Fallback to unit[{1}]",
                                 unit->Index, p->Index);
                sdk_->ShowRewardedAd(p->Id);
                return;
            }
            for (const PostBidAdUnitState& candidate : chain->Config.Units) {
                // Units that are ready need no request, so the first empty one in configured order
                // is taken.
                if (IsAdUnitReady(candidate.Id, true)) continue;
                // Flag and id are set before the request because the load handler compares against
                // them to know that a show is waiting.
                _pendingRewardedShowAfterFail = true;
                _pendingShowRewardedAdUnitId = candidate.Id;
                QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Rewarded show fail, no fallback. Requesting unit[{0}]",
                                 candidate.Index);
                RequestRewardedAd(candidate.Id);
                return;
            }
            // Reached only when each unit in the configuration reads as ready. The failed unit is
            // retried and the failure is reported below.
            StartCoroutine(RequestRewardedAgain(adUnitId));
        }
    } else if (adUnitId == _rewardedVideoAdUnit) {
        RequestRewardedAd(_rewardedVideoAdUnit);
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnRewardedVideoFailedToPlayEvent ad unit id : " + adUnitId);
        _rewardedAdUnitIdStatus[adUnitId] = false;
        // The failed unit is not asked again at once: a failed high moves on to mid, and any other
        // goes back to high.
        RequestRewardedAd(adUnitId == _rewardedVideoHighAdUnit ? _rewardedVideoMidAdUnit : _rewardedVideoHighAdUnit);
    }

    // From here the show is over for good: the start time is dropped, so it cannot be counted into
    // the next show, and the game gets Failed.
    _rewardedShowRequestedAt.reset();
    ReportRewardedResult(KVRewardedAdResult::Failed);
    SendAdEvent("OnRewardedVideoFailedToPlayEvent",
                Ilrd::CreateError(errorInfo, adUnitId, KVAdFormat::RewardedAd, rewardedAdCycleId));
    const std::string adUuid = ShownRewardedRecord().adUuid;
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdFailedEvent(adUuid, adInfo.creativeId, adInfo.latencyMillis, static_cast<int>(errorInfo.code),
                                    errorInfo.message);
    });
    OnKelvurAdsRewardedVideoFailedToPlayEvent.Raise();
}

void KVAdvertisementManager::OnRewardedVideoClickedEvent(const std::string& /*adUnitId*/,
                                                         const platform::MediationAdInfo& adInfo) {
    SendAdEvent("OnRewardedVideoClickedEvent",
                Ilrd::CreateIlrd(adInfo, KVAdFormat::RewardedAd, rewardedAdCycleId, false));
    // The click belongs to the ad on screen, so its id comes from the shown record and not from
    // that of a later request.
    const std::string adUuid = ShownRewardedRecord().adUuid;
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdClickEvent(adUuid, adInfo.creativeId, adInfo.latencyMillis);
    });
    OnKelvurAdsRewardedVideoClickedEvent.Raise();
}

// ---- replacement ----

std::string KVAdvertisementManager::GetRewardedReplacementInterstitialUnit() {
    // The switch is off by default and is read afresh on each show. An empty string means no
    // replacement, and showRewardedVideo then goes on with its own units.
    if (!RemoteConfig::GetInstance().GetBool("toolbay_rewarded_replacement_enabled", false)) return "";
    const std::string interstitial = SelectInterstitialUnitToShow();
    if (interstitial.empty()) return "";
    return IsInterstitialUnitEligibleForReplacement(interstitial) ? interstitial : "";
}

// Finds the interstitial that could take the slot, or returns an empty string. It only looks: no
// flag changes and nothing is shown.
std::string KVAdvertisementManager::SelectInterstitialUnitToShow() {
    if (PostBidAdUnitManager* chain = InterstitialChain()) {
        const PostBidAdUnitState* unit = BestReadyUnit(chain, false);
        return unit != nullptr ? unit->Id : "";
    }
    if (_isBidFloorEnabled && _isBidFloorIntEnabled) {
        for (const std::string* id : {&_interstitialHighAdUnit, &_interstitialMidAdUnit}) {
            // High and mid need both the load flag and the SDK's readiness; normal, as the last
            // choice, needs readiness only.
            if (IsLoaded(_interstitialAdUnitIdStatus, *id) && IsAdUnitReady(*id, false)) return *id;
        }
        return IsAdUnitReady(_interstitialNormalAdUnit, false) ? _interstitialNormalAdUnit : "";
    }
    return IsAdUnitReady(_interstitialAdUnit, false) ? _interstitialAdUnit : "";
}

// Returns the first ready rewarded unit in order of preference, or an empty string. It serves
// twice: as the ad a replacement has to beat, and as the one to show when the replacement fails.
std::string KVAdvertisementManager::SelectRewardedUnitToShow() {
    if (PostBidAdUnitManager* chain = RewardedChain()) {
        const PostBidAdUnitState* unit = BestReadyUnit(chain, true);
        return unit != nullptr ? unit->Id : "";
    }
    if (_isBidFloorEnabled && _isBidFloorRwEnabled) {
        for (const std::string* id : {&_rewardedVideoHighAdUnit, &_rewardedVideoMidAdUnit, &_rewardedVideoNormalAdUnit}) {
            if (IsAdUnitReady(*id, true)) return *id;
        }
        return "";
    }
    return IsAdUnitReady(_rewardedVideoAdUnit, true) ? _rewardedVideoAdUnit : "";
}

// Compares eCPMs and demands a strict win. With 20 for the interstitial, 12 for the rewarded ad
// and a multiplier of 1.5, 20 > 18 passes, while 18 > 18 does not. Without a ready rewarded ad
// there is nothing to beat, so the answer is no.
bool KVAdvertisementManager::IsInterstitialUnitEligibleForReplacement(const std::string& interstitialUnitId) {
    const std::string rewarded = SelectRewardedUnitToShow();
    if (rewarded.empty()) return false;
    // A unit with no noted load counts as 0, which the next test turns down.
    const auto ecpmOf = [this](const std::string& id) {
        const auto it = _loadedEcpmByAdUnit.find(id);
        return it != _loadedEcpmByAdUnit.end() ? it->second : 0.0;
    };
    const double interstitialEcpm = ecpmOf(interstitialUnitId);
    const double rewardedEcpm = ecpmOf(rewarded);
    // Written as a negated comparison so that NaN is refused as well; the test against the
    // multiplier below does the same.
    if (!(interstitialEcpm > 0) || !(rewardedEcpm > 0)) return false;
    const double multiplier =
        RemoteConfig::GetInstance().GetDouble("toolbay_rewarded_replacement_ecpm_multiplier", 1.0);
    if (!(interstitialEcpm > multiplier * rewardedEcpm)) return false;
    QuorvaneLog::Log(ReplacementTag, "Replacement eligible. inter {0:.2f} > rewarded {1:.2f} x {2:.2f}",
                     interstitialEcpm, rewardedEcpm, multiplier);
    return true;
}

// The close of a replacement, which stands in for both the reward and the close of a rewarded ad.
// It requests no rewarded refill, because the rewarded ad that lost the comparison was not shown.
// _activeReplacementImpression is left alone here, so revenue that arrives after the close can
// still be matched.
void KVAdvertisementManager::OnReplacementDismissed(const platform::MediationAdInfo& adInfo) {
    Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::Interstitial, interstitialCycleId, false);
    ilrd.isRewardedReplacement = true;
    // Read before the reset two steps below, which would lose the duration.
    ilrd.displayDuration = MillisSince(_rewardedShowRequestedAt);
    SendAdEvent("OnInterstitialDismissedEvent", ilrd);
    _rewardedShowRequestedAt.reset();
    // Cleared before the game's handler runs in CheckReward, so that a show started from there is
    // not taken for a second tap.
    _isRewardedReplacementInFlight = false;
    _replacementRequestedUnitId.clear();
    _lastTimeRewardedDisplayed = static_cast<float>(engine::Time::realtimeSinceStartup());
    if (_rewardedResetsInterLevelFrequency) _lastLevelAdDisplayed = CurrentLevel();
    // CheckReward refreshes the record only for a skipped ad, and this path reports Finished, so
    // the refresh is done here.
    RefreshRewardedRecordAfterShow();
    KelvurEventUtils::GetInstance().SendRewardedEvents();
    // The replacement always rewards.
    _isRewardAvailable = true;
    OnKelvurAdsRewardedVideoReceivedRewardEvent.Raise(adInfo.networkName);
    CheckReward();
    OnKelvurAdsRewardedVideoClosedEvent.Raise();
}

// The player asked for a rewarded ad, so one is shown if any is ready. The shown record was
// already set from the rewarded one when the replacement started, so it needs no change.
void KVAdvertisementManager::FallbackToRewardedAfterReplacementFailure() {
    const std::string rewarded = SelectRewardedUnitToShow();
    if (rewarded.empty() || sdk_ == nullptr) {
        QuorvaneLog::Log(ReplacementTag, "Replacement show failed. No rewarded ad to fall back to");
        ReportReplacementRewardedFailure();
        return;
    }
    QuorvaneLog::Log(ReplacementTag, "Replacement show failed. Falling back to rewarded, unit: " + rewarded);
    // Restarts the clock, so the duration covers the rewarded ad and not the failed attempt before
    // it.
    _rewardedShowRequestedAt = UtcNow();
    sdk_->ShowRewardedAd(rewarded);
}

// Ends a tap for which neither the replacement nor a rewarded ad could be shown. The shown record
// is marked as failed before the refresh, and the game's handler runs once the state is settled.
void KVAdvertisementManager::ReportReplacementRewardedFailure() {
    _rewardedShowRequestedAt.reset();
    KelvurRewardedAd::VideoFailedToPlay(ShownRewardedRecord());
    RefreshRewardedRecordAfterShow();
    ReportRewardedResult(KVRewardedAdResult::Failed);
    OnKelvurAdsRewardedVideoFailedToPlayEvent.Raise();
}
