// The interstitial cycle, and what it shares with the rewarded one: requests, the SDK's
// callbacks, retries, readiness and showing, on the post-bid, bid-floor and plain unit
// paths. An interstitial shown in the rewarded slot comes through these callbacks too;
// those branches hand over to the rewarded side.
#include <exception>

#include <fmt/format.h>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneAds/Model/KVAdFormat.h"
#include "QuorvaneCore/Core/KelvurEventUtils.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Time.h"
#include "platform/IHeaderBiddingSdk.h"

// ---- shared by both formats ----

bool KVAdvertisementManager::IsLoaded(const std::map<std::string, bool>& status, const std::string& adUnitId) {
    // A unit that was never recorded counts as not loaded. Using find rather than operator[] keeps
    // the lookup from adding an entry to the map.
    const auto it = status.find(adUnitId);
    return it != status.end() && it->second;
}

void KVAdvertisementManager::SendAdEvent(const std::string& type, const Ilrd& ilrd) {
    Quorvane::AdEventV2(type, Ilrd::ConvertToJson(ilrd));
}

// Runs a call on the publishing adapter, or nothing if there is none. A std::exception from it is
// logged and swallowed, so a reporting failure cannot cut short the SDK callback around it. The
// call runs before this returns, which is why callers may capture locals by reference.
void KVAdvertisementManager::WithPublishing(
    const std::function<void(IVornaPublishingQuorvaneAdapter&)>& call) const {
    if (_vornaPublishingAdapter == nullptr) return;
    try {
        call(*_vornaPublishingAdapter);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(EventsTag, std::string("Publishing adapter call failed: ") + e.what(), false);
    }
}

std::chrono::system_clock::time_point KVAdvertisementManager::UtcNow() {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(Utils::Timestamp()));
}

std::optional<std::int64_t> KVAdvertisementManager::MillisSince(
    const std::optional<std::chrono::system_clock::time_point>& since) {
    // No start time gives no duration, rather than a zero that would read as a real measurement.
    if (!since.has_value()) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(UtcNow() - *since).count();
}

int KVAdvertisementManager::CurrentLevel() { return MonitoringUtils::GetInstance().GetCurrentLevel().level; }

// Null means post-bid is not in use, and callers then take the bid-floor or plain unit path. The
// manager keeps ownership and the chain may be rebuilt, so look it up again after a wait instead
// of holding the pointer.
PostBidAdUnitManager* KVAdvertisementManager::InterstitialChain() const {
    return IsInterstitialPostBidActive() ? _interstitialPostBidManager.get() : nullptr;
}

PostBidAdUnitManager* KVAdvertisementManager::RewardedChain() const {
    return IsRewardedPostBidActive() ? _rewardedPostBidManager.get() : nullptr;
}

// Readiness is asked of the SDK through IsAdUnitReady, not read from the status maps. The chain's
// priority choice is tried first and any ready unit second; null means nothing can be shown.
PostBidAdUnitState* KVAdvertisementManager::BestReadyUnit(PostBidAdUnitManager* chain, bool rewarded) const {
    if (chain == nullptr) return nullptr;
    const auto ready = [this, rewarded](const std::string& id) { return IsAdUnitReady(id, rewarded); };
    if (PostBidAdUnitState* unit = chain->GetHighestPriorityReadyUnit(ready)) return unit;
    return chain->GetAnyReadyUnit(ready);
}

// The record of the ad being loaded, created on first use so that a callback arriving before any
// request still has one to work on.
KelvurInterstitialAd& KVAdvertisementManager::InterstitialRecord() {
    if (_kelvurInterstitialAd == nullptr) _kelvurInterstitialAd = KelvurInterstitialAd::RefreshAd();
    return *_kelvurInterstitialAd;
}

// The record pinned by showInterstitial. RequestInterstitial replaces the loading record, and that
// can happen while an ad is still on screen, so show, close and click events must go through this
// one to keep the right adUuid. With nothing pinned it falls back to the loading record.
KelvurInterstitialAd& KVAdvertisementManager::ShownInterstitialRecord() {
    return _shownInterstitialAd != nullptr ? *_shownInterstitialAd : InterstitialRecord();
}

KelvurRewardedAd& KVAdvertisementManager::RewardedRecord() {
    if (_kelvurRewardedAd == nullptr) _kelvurRewardedAd = KelvurRewardedAd::RefreshAd();
    return *_kelvurRewardedAd;
}

KelvurRewardedAd& KVAdvertisementManager::ShownRewardedRecord() {
    return _shownRewardedAd != nullptr ? *_shownRewardedAd : RewardedRecord();
}

// Replaces the loading record only if it is missing or is the very one just shown. A record that
// already belongs to a newer request is left alone, since replacing it would lose that request's
// adUuid.
void KVAdvertisementManager::RefreshRewardedRecordAfterShow() {
    if (_kelvurRewardedAd == nullptr || _kelvurRewardedAd == _shownRewardedAd) {
        _kelvurRewardedAd = KelvurRewardedAd::RefreshAd();
    }
}

// Starts one load for either format. Without header bidding the unit is loaded at once; with it,
// the load waits for the bid answer and happens whether the bid succeeded or failed. In both cases
// an active chain loads through LoadWithEcpmFloor, and without one the SDK is called directly.
void KVAdvertisementManager::LoadFullscreen(bool rewarded, const std::string& adUnitId, bool withHeaderBidding) {
    if (sdk_ == nullptr) return;
    // Captured by value below, so the SDK object stays alive for a bid answer that arrives after
    // sdk_ was changed or cleared.
    const std::shared_ptr<platform::IMediationSdk> sdk = sdk_;
    const auto load = [sdk, rewarded](const std::string& id) {
        if (rewarded) {
            sdk->LoadRewardedAd(id);
        } else {
            sdk->LoadInterstitial(id);
        }
    };
    PostBidAdUnitManager* chain = rewarded ? RewardedChain() : InterstitialChain();
    // The chain may be rebuilt while a header-bidding answer is on its way: look it up
    // again when the answer comes.
    const auto loadUnit = [self = self_, rewarded, load](const std::string& id) {
        // The manager may be gone by the time the bid answers; the load is then dropped.
        KVAdvertisementManager* manager = self.get();
        if (manager == nullptr) return;
        PostBidAdUnitManager* current = rewarded ? manager->RewardedChain() : manager->InterstitialChain();
        if (current != nullptr) {
            current->LoadWithEcpmFloor(id, load);
        } else {
            load(id);
        }
    };
    if (!withHeaderBidding) {
        if (chain != nullptr) {
            chain->LoadWithEcpmFloor(adUnitId, load);
        } else {
            load(adUnitId);
        }
        return;
    }
    const std::string slot = rewarded ? _amazonRewardedVideoSlotId : _amazonInterstitialVideoSlotId;
    const std::string prefix = rewarded ? "Rewarded" : "Inter";
    // Attaches the bid, or the bid error, to the ad unit. Both callbacks do this before loadUnit,
    // so the load that follows finds the value in place.
    const auto pass = [sdk, rewarded, adUnitId](const std::string& key, const platform::MediationLocalExtra& value) {
        if (rewarded) {
            sdk->SetRewardedAdLocalExtraParameter(adUnitId, key, value);
        } else {
            sdk->SetInterstitialLocalExtraParameter(adUnitId, key, value);
        }
    };
    platform::HeaderBiddingSdk::Get()->RequestVideo(
        slot, 320, 480,
        [pass, loadUnit, adUnitId, prefix](const platform::HeaderBiddingResponse& response) {
            QuorvaneLog::Log(HeaderBiddingTag, prefix + " success: " + response.ToString());
            pass(platform::kHeaderBiddingResponseKey, response);
            loadUnit(adUnitId);
        },
        [pass, loadUnit, adUnitId, prefix](const platform::HeaderBiddingError& error) {
            QuorvaneLog::Log(HeaderBiddingTag, prefix + " failed: " + error.message);
            pass(platform::kHeaderBiddingErrorKey, error);
            loadUnit(adUnitId);
        });
}

// Records a loaded unit's eCPM in the chain and returns the floor multiplier its load was asked
// with, or nothing if the unit has no dynamic multiplier or it is not above zero. The multiplier
// is read and the eCPM compared with the previous unit's before UpdateLastEcpm, because that call
// changes the state both depend on.
std::optional<double> KVAdvertisementManager::NoteChainLoad(PostBidAdUnitManager& chain, PostBidAdUnitState& unit,
                                                           double ecpm, bool rewarded) {
    std::optional<double> askedWith;
    // The event reports the multiplier this load was asked with, not the one it steps up to.
    if (PostBidAdUnitManager::IsDynamicMultiplierEnabled(&unit) && chain.GetFloorMultiplier(&unit) > 0) {
        askedWith = chain.GetFloorMultiplier(&unit);
    }
    const PostBidAdUnitState* previous = chain.GetPreviousUnit(&unit);
    // An eCPM the chain does not accept is only logged; it is still stored below.
    if (!chain.IsEcpmValid(&unit, ecpm) && previous != nullptr) {
        QuorvaneLog::Log(PostBidAdUnitManager::Tag, "{0}eCPM dropped. unit[{1}] {2:.2f} <= prev {3:.2f}",
                         rewarded ? "Rewarded " : "", unit.Index, ecpm, previous->LastECPM);
    }
    chain.UpdateLastEcpm(&unit, ecpm);
    return askedWith;
}

// ---- interstitial ----

void KVAdvertisementManager::RequestInterstitial(const std::string& adUnitId) {
    QuorvaneLog::Log(EventsTag, "RequestInterstitial: " + adUnitId);
    if (sdk_ == nullptr) return;
    std::string id = adUnitId;
    PostBidAdUnitManager* chain = InterstitialChain();
    if (chain != nullptr) {
        if (const PostBidAdUnitState* unit = chain->GetUnit(adUnitId)) {
            // The chain's first unit opens a new cycle. Requests for later units keep the number,
            // so the events of one pass through the chain can be grouped.
            if (unit->Index == 0) ++interstitialCycleId;
        } else {
            // An id the chain does not know is replaced by its first unit; an empty chain requests
            // nothing.
            const PostBidAdUnitState* first = chain->GetFirstUnit();
            if (first == nullptr) return;
            id = first->Id;
        }
    } else if (!_interstitialHighAdUnit.empty() && adUnitId == _interstitialHighAdUnit) {
        // On the bid-floor path the high unit plays the part of the first unit and opens the
        // cycle.
        ++interstitialCycleId;
    }

    Ilrd ilrd = Ilrd::CreateIlrd(id, KVAdFormat::Interstitial, interstitialCycleId);
    ApplyPostbidIlrdByAdUnitId(&ilrd, chain, id, std::nullopt, true);
    SendAdEvent("OnInterstitialRequested", ilrd);
    WithPublishing([&id](IVornaPublishingQuorvaneAdapter& publishing) { publishing.LogAdLoadEvent(id); });
    // Each request gets a new record. An ad on screen is not affected, because showInterstitial
    // has pinned its record in _shownInterstitialAd.
    _kelvurInterstitialAd = KelvurInterstitialAd::RefreshAd();

    // Header bidding goes with the first interstitial request only. The flag is cleared before
    // loading, so a retry or the next unit in the chain loads without it. With no slot configured
    // the flag stays as it was.
    const bool headerBidding = isFirstVideoInterstitialRequest && !_amazonInterstitialVideoSlotId.empty();
    if (headerBidding) isFirstVideoInterstitialRequest = false;
    LoadFullscreen(false, id, headerBidding);
}

bool KVAdvertisementManager::IsAdUnitReady(const std::string& adUnitId, bool isRewarded) const {
    if (sdk_ == nullptr || adUnitId.empty()) return false;
    return isRewarded ? sdk_->IsRewardedAdReady(adUnitId) : sdk_->IsInterstitialReady(adUnitId);
}

void KVAdvertisementManager::OnInterstitialLoadedEvent(const std::string& adUnitId,
                                                       const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnInterstitialLoadedEvent: " + adInfo.ToString());
    // Revenue is per impression and eCPM per thousand: 0.0025 becomes 2.5.
    const double ecpm = adInfo.revenue * 1000;
    _loadedEcpmByAdUnit[adUnitId] = ecpm;
    PostBidAdUnitManager* chain = InterstitialChain();
    std::optional<double> loadedMultiplier;
    if (chain != nullptr) {
        _interstitialAdUnitIdStatus[adUnitId] = true;
        bool shownPending = false;
        // A show that failed earlier may be waiting for this very unit. Its flags are cleared
        // before the show, so that one load cannot trigger it twice.
        if (_pendingInterstitialShowAfterFail && adUnitId == _pendingShowInterstitialAdUnitId) {
            _pendingInterstitialShowAfterFail = false;
            _pendingShowInterstitialAdUnitId.clear();
            QuorvaneLog::Log(PostBidAdUnitManager::Tag,
                             "Interstitial pending show: unit " + adUnitId + " loaded. Showing now");
            sdk_->ShowInterstitial(adUnitId);
            shownPending = true;
        }
        PostBidAdUnitState* unit = chain->GetUnit(adUnitId);
        // The multiplier is kept from here for the event below, since by then the chain has
        // already moved on to the next one.
        if (unit != nullptr) loadedMultiplier = NoteChainLoad(*chain, *unit, ecpm, false);
        // When the ad went straight to the screen the chain is not climbed any further; the next
        // load comes from OnInterstitialDismissedEvent.
        if (shownPending) {
            _isInterstitialReady = true;
        } else if (unit != nullptr) {
            const PostBidAdUnitState* next = chain->GetNextUnit(unit);
            // Each load asks for the next unit in the chain. With units 0, 1 and 2, loading 0
            // requests 1 and loading 1 requests 2. The cycle is complete, and the ready flag set,
            // once there is no next unit or the next one is disabled after repeated failures.
            if (next != nullptr && !chain->IsUnitDisabledDueToConsecutiveFails(next)) {
                QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Loaded unit[{0}] {1}. Requesting next unit[{2}] {3}",
                                 unit->Index, unit->Id, next->Index, next->Id);
                RequestInterstitial(next->Id);
            } else {
                if (next != nullptr) {
                    QuorvaneLog::Log(PostBidAdUnitManager::Tag,
                                     "Loaded unit[{0}] {1}. Next unit[{2}] {3} disabled (consecutive fails). Not "
                                     "requesting",
                                     unit->Index, unit->Id, next->Index, next->Id);
                }
                _isInterstitialReady = true;
                chain->ResetCycle();
            }
        }
    } else if (adUnitId == _interstitialAdUnit) {
        _isInterstitialReady = true;
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnInterstitialLoadedEvent ad unit id : " + adUnitId);
        _interstitialAdUnitIdStatus[adUnitId] = true;
        // Here a load of the high unit requests mid, and mid requests normal. The normal unit ends
        // the sequence.
        if (adUnitId == _interstitialHighAdUnit) {
            QuorvaneLog::Log(BidFloorTestTag, "OnInterstitialLoadedEvent high.. request mid");
            RequestInterstitial(_interstitialMidAdUnit);
        } else if (adUnitId == _interstitialMidAdUnit) {
            QuorvaneLog::Log(BidFloorTestTag, "OnInterstitialLoadedEvent mid.. request norm");
            RequestInterstitial(_interstitialNormalAdUnit);
        }
    }
    // Any successful load sends the next retry back to the first wait.
    interstitialRequestTimerIndex = 0;

    Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::Interstitial, interstitialCycleId, true);
    // The multiplier is passed in rather than looked up, because NoteChainLoad has already updated
    // the unit.
    ApplyPostbidIlrdByAdUnitId(&ilrd, chain, adUnitId, loadedMultiplier, true);
    SendAdEvent("OnInterstitialLoadedEvent", ilrd);
    KelvurInterstitialAd& record = InterstitialRecord();
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdLoadedEvent(record.adUuid, adInfo.creativeId, adInfo.latencyMillis);
        publishing.LogAdLoadedDetailsEvent(adUnitId, record.adUuid, adInfo.networkName, QJAdFormat::Interstitial,
                                           adInfo.revenue);
    });
    // Comes after the post-bid fields were filled in, so the record receives the complete ad data.
    KelvurInterstitialAd::VideoAdReady(record, ilrd);
    OnKelvurAdsInterstitialLoadedEvent.Raise(adInfo.networkName);
    StartCoroutine(Quorvane::ResetSoundWithDelay());
}

void KVAdvertisementManager::OnInterstitialFailedEvent(const std::string& adUnitId,
                                                       const platform::MediationErrorInfo& errorInfo) {
    QuorvaneLog::Log(EventsTag, "OnInterstitialFailedEvent: " + errorInfo.ToString());
    PostBidAdUnitManager* chain = InterstitialChain();
    if (chain == nullptr && adUnitId == _interstitialAdUnit) {
        _isInterstitialReady = false;
        // An empty id tells RetryFullscreen to ask for the plain unit again. The other branch
        // passes the failed id, from which the retry works out its next unit.
        StartCoroutine(RequestInterstitialAgain(""));
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnInterstitialFailedEvent ad unit id : " + adUnitId);
        // This branch serves the post-bid chain as well as the bid-floor units.
        _interstitialAdUnitIdStatus[adUnitId] = false;
        StartCoroutine(RequestInterstitialAgain(adUnitId));
    }
    KelvurInterstitialAd& record = KelvurInterstitialAd::VideoFailedToLoad(InterstitialRecord());

    Ilrd ilrd = Ilrd::CreateError(errorInfo, adUnitId, KVAdFormat::Interstitial, interstitialCycleId);
    ApplyPostbidIlrdLoadFailed(&ilrd, chain, adUnitId);
    SendAdEvent("OnInterstitialFailedEvent", ilrd);
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdLoadFailedEvent(record.adUuid, errorInfo.latencyMillis, static_cast<int>(errorInfo.code),
                                        errorInfo.message);
    });
    OnKelvurAdsInterstitialFailedEvent.Raise(IronSourceError{errorInfo.message, errorInfo.mediatedNetworkErrorCode});
}

// The id is taken by value because the routine outlives the SDK callback that supplied the string.
engine::Routine KVAdvertisementManager::RequestInterstitialAgain(std::string adUnitId) {
    return RetryFullscreen(false, std::move(adUnitId));
}

// Waits, then decides what to load after a failure of either format. Without a chain it moves
// along the bid-floor units or repeats the plain one. With a chain it retries the same unit while
// attempts remain, and after that gives the unit up for this cycle and falls back to the previous
// one.
engine::Routine KVAdvertisementManager::RetryFullscreen(bool rewarded, std::string adUnitId) {
    // A reference to the manager's own counter, so the step made after the wait is seen by later
    // retries and by the reset on load.
    int& timerIndex = rewarded ? rewardedRequestTimerIndex : interstitialRequestTimerIndex;
    const std::optional<int> wait = RetryWaitAt(timerIndex);
    if (!wait.has_value()) {
        QuorvaneLog::LogError(EventsTag, NotInitializedError, false);
        co_return;
    }
    co_await engine::WaitForSecondsRealtime(*wait);
    // Re-read: the list may have been replaced during the wait.
    if (!timers.has_value() || timers->empty()) co_return;
    // Moves to the next wait and wraps at the end. The emptiness check above is also what keeps
    // this from dividing by zero.
    timerIndex = (timerIndex + 1) % static_cast<int>(timers->size());

    const auto request = [this, rewarded](const std::string& id) {
        if (rewarded) {
            RequestRewardedAd(id);
        } else {
            RequestInterstitial(id);
        }
    };
    PostBidAdUnitManager* chain = rewarded ? RewardedChain() : InterstitialChain();
    if (chain == nullptr) {
        const std::string& plain = rewarded ? _rewardedVideoAdUnit : _interstitialAdUnit;
        const std::string& high = rewarded ? _rewardedVideoHighAdUnit : _interstitialHighAdUnit;
        const std::string& mid = rewarded ? _rewardedVideoMidAdUnit : _interstitialMidAdUnit;
        const std::string& normal = rewarded ? _rewardedVideoNormalAdUnit : _interstitialNormalAdUnit;
        // An empty id repeats the plain unit. Otherwise a failed high unit leads to mid, mid to
        // normal, and normal, or any id not matched, back to high.
        request(adUnitId.empty() ? plain : adUnitId == high ? mid : adUnitId == mid ? normal : high);
        co_return;
    }
    PostBidAdUnitState* unit = chain->GetUnit(adUnitId);
    if (unit == nullptr) {
        const PostBidAdUnitState* first = chain->GetFirstUnit();
        // A rewarded cycle start that is ready already needs no load.
        if (first != nullptr && !(rewarded && IsAdUnitReady(first->Id, true))) request(first->Id);
        co_return;
    }
    const std::string label = rewarded ? "rewarded unit" : "unit";
    // While attempts remain the same unit is asked for again, and neither its stored eCPM nor the
    // chain's cycle is touched.
    if (chain->HasRetryAttemptsLeft(unit)) {
        QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Retrying {0} [{1}] {2} (retry={3})", label, unit->Index,
                         unit->Id, unit->RetryAttempts);
        request(unit->Id);
        co_return;
    }
    // Out of attempts: the old eCPM is dropped, the unit is marked not loaded, and the failed
    // cycle is counted. OnInterstitialLoadedEvent skips a next unit that is disabled for such
    // failures.
    chain->ResetEcpm(unit);
    (rewarded ? _rewardedAdUnitIdStatus : _interstitialAdUnitIdStatus)[adUnitId] = false;
    chain->AddConsecutiveFailCycle(unit);
    // References to the pending-show fields of the format in hand, so the code below can change
    // them for interstitial and rewarded alike.
    bool& pending = rewarded ? _pendingRewardedShowAfterFail : _pendingInterstitialShowAfterFail;
    std::string& pendingUnit = rewarded ? _pendingShowRewardedAdUnitId : _pendingShowInterstitialAdUnitId;
    // Say unit 2 of 0, 1, 2 has run out of attempts. If unit 1 is ready and a show is pending,
    // unit 1 is shown now; if it is ready with nothing pending, no request is needed; if it is not
    // ready, it is requested. Unit 0 has no previous unit and goes straight to the reset.
    if (const PostBidAdUnitState* previous = chain->GetPreviousUnit(unit)) {
        const bool previousReady = IsAdUnitReady(previous->Id, rewarded);
        if (previousReady && pending) {
            QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Retry failed for {0}[{1}]. Previous unit[{2}] ready. Showing now{3}",
                             label, unit->Index, previous->Index, rewarded ? "" : ".");
            // Cleared before the show, so a load that finishes later does not show a second ad for
            // the same request.
            pending = false;
            pendingUnit.clear();
            if (sdk_ != nullptr) {
                if (rewarded) {
                    sdk_->ShowRewardedAd(previous->Id);
                } else {
                    sdk_->ShowInterstitial(previous->Id);
                }
            }
        } else if (previousReady) {
            QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Retry failed for {0}[{1}]. Previous unit already ready; no request",
                             label, unit->Index);
        } else {
            QuorvaneLog::Log(PostBidAdUnitManager::Tag,
                             "Retry failed for {0}[{1}]. Requesting previous unit[{2}] (not ready)", label,
                             unit->Index, previous->Index);
            // The pending show moves to the unit about to load. This has to be set before the
            // request, because OnInterstitialLoadedEvent shows the ad only when the loaded id
            // matches.
            if (pending) pendingUnit = previous->Id;
            request(previous->Id);
        }
    }
    // Reached once a unit is given up, whichever way the previous unit was handled; the early
    // returns above leave the cycle running.
    chain->ResetCycle();
}

// Not a pure query: once mediation is ready each call also sends OnInterstitialUserShowCall with
// the answer. Code that polls it sends one event per poll.
bool KVAdvertisementManager::isInterstitialReady() {
    if (!IsMediationReady() || sdk_ == nullptr) return false;
    if (PostBidAdUnitManager* chain = InterstitialChain()) {
        if (const PostBidAdUnitState* unit = BestReadyUnit(chain, false)) {
            ReportInterstitialShowCall(unit->Id, true);
            return true;
        }
        ReportInterstitialShowCall("", false);
        return false;
    }
    if (_isBidFloorEnabled && _isBidFloorIntEnabled) {
        // The first unit marked loaded, in the order high, mid, normal, decides the answer.
        // showInterstitial picks by the same order, so the SDK is asked about the unit that would
        // really be shown.
        for (const std::string* id : {&_interstitialHighAdUnit, &_interstitialMidAdUnit, &_interstitialNormalAdUnit}) {
            if (!IsLoaded(_interstitialAdUnitIdStatus, *id)) continue;
            const bool ready = IsAdUnitReady(*id, false);
            ReportInterstitialShowCall(*id, ready);
            return ready;
        }
        ReportInterstitialShowCall("", false);
        return false;
    }
    // The plain path answers from the flag kept by the load, show and dismiss callbacks, without
    // asking the SDK.
    ReportInterstitialShowCall(_interstitialAdUnit, _isInterstitialReady);
    return _isInterstitialReady;
}

void KVAdvertisementManager::ReportInterstitialShowCall(const std::string& attemptedAdUnitId, bool isReady) {
    Ilrd ilrd;
    // Empty when no unit could be chosen, which goes together with isReady being false.
    ilrd.adUnitId = attemptedAdUnitId;
    ilrd.isReadyToShow = isReady;
    ilrd.cycleId = interstitialCycleId;
    SendAdEvent("OnInterstitialUserShowCall", ilrd);
}

// Marks the record as called, pins it for the callbacks that follow, then picks a unit by the
// active path: the chain's best ready unit, the plain unit, or the bid-floor order. Only the chain
// path gives up when nothing is ready; the others pass their unit to the SDK regardless.
void KVAdvertisementManager::showInterstitial(KelvurInterstitialAd::InterstitialAdSource source) {
    if (!IsMediationReady() || sdk_ == nullptr) return;
    KelvurInterstitialAd::ShowCalled(InterstitialRecord(), source);
    // Pinned before the SDK is called, since the callbacks read it and a new request may replace
    // the loading record meanwhile.
    _shownInterstitialAd = _kelvurInterstitialAd;
    // Start of the displayDuration reported on dismissal, so that figure counts from the show
    // request and not from the ad appearing.
    _interstitialShowRequestedAt = UtcNow();
    // An ordinary show forgets any earlier replacement. Otherwise IsLateReplacement could claim
    // this ad for the rewarded slot when it uses the same unit.
    if (!_isRewardedReplacementInFlight) _activeReplacementImpression.reset();

    std::string id;
    if (PostBidAdUnitManager* chain = InterstitialChain()) {
        const PostBidAdUnitState* unit = BestReadyUnit(chain, false);
        if (unit == nullptr) return;
        QuorvaneLog::Log(PostBidAdUnitManager::Tag, "showInterstitial, unit[" + std::to_string(unit->Index) + "]");
        id = unit->Id;
    } else if (!(_isBidFloorEnabled && _isBidFloorIntEnabled)) {
        id = _interstitialAdUnit;
    } else if (IsLoaded(_interstitialAdUnitIdStatus, _interstitialHighAdUnit)) {
        QuorvaneLog::Log(BidFloorTestTag, "showInterstitial, high");
        id = _interstitialHighAdUnit;
    } else if (IsLoaded(_interstitialAdUnitIdStatus, _interstitialMidAdUnit)) {
        QuorvaneLog::Log(BidFloorTestTag, "showInterstitial, mid");
        id = _interstitialMidAdUnit;
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "showInterstitial, normal");
        id = _interstitialNormalAdUnit;
    }
    sdk_->ShowInterstitial(id);
}

// True while a rewarded replacement is in flight and this is the unit it was asked to show.
// OnInterstitialFailedToShowEvent moves the requested id along when it falls back to another unit.
bool KVAdvertisementManager::IsPrimaryReplacement(const std::string& interstitialUnitId) const {
    return _isRewardedReplacementInFlight && interstitialUnitId == _replacementRequestedUnitId;
}

// Covers callbacks that arrive when the replacement is no longer in flight, or is now requested
// from another unit, but its impression is still remembered for this one. It excludes the primary
// case, so the two are never true together.
bool KVAdvertisementManager::IsLateReplacement(const std::string& interstitialUnitId) const {
    return !IsPrimaryReplacement(interstitialUnitId) && _activeReplacementImpression.has_value() &&
           _activeReplacementImpression->adUnitId == interstitialUnitId;
}

void KVAdvertisementManager::OnInterstitialShownEvent(const std::string& adUnitId,
                                                      const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnInterstitialShownEvent: " + adInfo.ToString());
    PostBidAdUnitManager* chain = InterstitialChain();
    if (chain == nullptr && adUnitId == _interstitialAdUnit) {
        // A shown ad is used up, so its unit stops counting as loaded until the next load
        // callback.
        _isInterstitialReady = false;
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnInterstitialShownEvent ad unit id : " + adUnitId);
        _interstitialAdUnitIdStatus[adUnitId] = false;
    }
    const bool primary = IsPrimaryReplacement(adUnitId);
    const bool replacement = primary || IsLateReplacement(adUnitId);
    // A replacement's show is the rewarded placement's, whose record follows it below.
    if (!replacement) KelvurInterstitialAd::VideoShown(ShownInterstitialRecord());
    if (_interstitialPostBidConfig.PostBidEnabled() && _interstitialPostBidManager != nullptr) {
        _interstitialPostBidManager->SetCycleStartUnit(adUnitId);
    }

    Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::Interstitial, interstitialCycleId, true);
    ApplyPostbidIlrdByAdUnitId(&ilrd, chain, adUnitId, GetPostbidShownFloorMultiplier(chain, adUnitId), false);
    // Marks the event so that an interstitial shown in the rewarded slot can be told apart from an
    // ordinary one.
    if (replacement) ilrd.isRewardedReplacement = true;
    SendAdEvent("OnInterstitialShownEvent", ilrd);

    // A primary replacement updates the rewarded record and clears the reward availability. A late
    // one raises the rewarded event alone, leaving that state as it is.
    if (primary) {
        _isRewardAvailable = false;
        KelvurRewardedAd::VideoShown(ShownRewardedRecord(), ilrd);
        OnKelvurAdsRewardedVideoShownEvent.Raise();
    } else if (replacement) {
        OnKelvurAdsRewardedVideoShownEvent.Raise();
    } else {
        // Display time and level are noted for ordinary interstitials only; a replacement leaves
        // both unchanged.
        _activeReplacementImpression.reset();
        _lastTimeAdDisplayed = static_cast<float>(engine::Time::realtimeSinceStartup());
        _lastLevelAdDisplayed = CurrentLevel();
        OnKelvurAdsInterstitialShownEvent.Raise();
    }
}

// On the chain path this first looks for a lower unit that can be shown right away, then for one
// to load and show later, and otherwise schedules a retry. The bid-floor and plain paths simply
// request again. A failed replacement ends by handing the show back to the rewarded side.
void KVAdvertisementManager::OnInterstitialFailedToShowEvent(const std::string& adUnitId,
                                                             const platform::MediationErrorInfo& errorInfo,
                                                             const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnInterstitialFailedToShowEvent: " + errorInfo.ToString());
    const bool replacement = IsPrimaryReplacement(adUnitId);
    PostBidAdUnitManager* chain = InterstitialChain();
    if (chain != nullptr) {
        _interstitialAdUnitIdStatus[adUnitId] = false;
        _isInterstitialReady = false;
        const PostBidAdUnitState* unit = chain->GetUnit(adUnitId);
        // The failed unit itself is not a fallback: it may still read ready (another ad
        // was on screen), and showing it again would fail the same way.
        const PostBidAdUnitState* fallback = nullptr;
        // Walks back from the failed unit to the nearest ready one: if unit 2 fails and unit 1 is
        // not ready but unit 0 is, unit 0 is chosen. An id unknown to the chain has no fallback.
        for (const PostBidAdUnitState* p = unit != nullptr ? chain->GetPreviousUnit(unit) : nullptr; p != nullptr;
             p = chain->GetPreviousUnit(p)) {
            if (IsAdUnitReady(p->Id, false)) {
                fallback = p;
                break;
            }
        }
        // A unit that may not stand in for a rewarded ad cannot be used here, even though it is
        // ready. The search does not go on to lower units.
        if (fallback != nullptr && replacement && !IsInterstitialUnitEligibleForReplacement(fallback->Id)) {
            QuorvaneLog::Log(ReplacementTag, "Fallback unit[{0}] not eligible for replacement. Stopping chain",
                             fallback->Index);
            fallback = nullptr;
        }
        if (fallback != nullptr) {
            QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Interstitial show fail for unit[{0}]. Fallback to unit[{1}]",
                             unit->Index, fallback->Index);
            if (replacement) {
                // Both ids follow the fallback, so that its callbacks are still recognised as
                // belonging to this replacement.
                _replacementRequestedUnitId = fallback->Id;
                if (_activeReplacementImpression.has_value()) _activeReplacementImpression->adUnitId = fallback->Id;
            }
            sdk_->ShowInterstitial(fallback->Id);
            // Leaves before any failure is reported: for listeners the show is still in progress,
            // and the fallback's own callbacks tell how it ends.
            return;
        }
        const PostBidAdUnitState* pending = nullptr;
        // Takes the first unit in configured order that is not ready. Its id is stored before the
        // request, and OnInterstitialLoadedEvent shows it as soon as it loads.
        for (PostBidAdUnitState& candidate : chain->Config.Units) {
            if (!IsAdUnitReady(candidate.Id, false)) {
                pending = &candidate;
                break;
            }
        }
        if (pending != nullptr) {
            _pendingInterstitialShowAfterFail = true;
            _pendingShowInterstitialAdUnitId = pending->Id;
            QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Interstitial show fail, no fallback. Requesting unit[{0}]",
                             pending->Index);
            RequestInterstitial(pending->Id);
        } else {
            // Every unit reads ready, so there is nothing to load now; the retry routine decides
            // again after its wait.
            StartCoroutine(RequestInterstitialAgain(adUnitId));
        }
    } else if (adUnitId == _interstitialAdUnit) {
        _isInterstitialReady = false;
        RequestInterstitial(_interstitialAdUnit);
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnInterstitialFailedToShowEvent ad unit id : " + adUnitId);
        _interstitialAdUnitIdStatus[adUnitId] = false;
        // A failed high unit leads to mid; a failure of either other unit starts again from high.
        RequestInterstitial(adUnitId == _interstitialHighAdUnit ? _interstitialMidAdUnit : _interstitialHighAdUnit);
    }

    Ilrd ilrd = Ilrd::CreateError(errorInfo, adUnitId, KVAdFormat::Interstitial, interstitialCycleId);
    std::string adUuid;
    if (replacement) {
        ilrd.isRewardedReplacement = true;
        // The show was made on behalf of the rewarded placement, so the failure is logged under
        // the rewarded ad's id.
        adUuid = ShownRewardedRecord().adUuid;
    } else {
        adUuid = KelvurInterstitialAd::VideoFailedToPlay(ShownInterstitialRecord()).adUuid;
    }
    SendAdEvent("OnInterstitialFailedToShowEvent", ilrd);
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdFailedEvent(adUuid, adInfo.creativeId, adInfo.latencyMillis, static_cast<int>(errorInfo.code),
                                    errorInfo.message);
    });
    if (replacement) {
        // All replacement state goes before the rewarded fallback starts. The pending show set
        // further up is dropped too, or an interstitial loading later would appear on top of the
        // rewarded attempt. Returning here also keeps the interstitial failure event from
        // listeners.
        _isRewardedReplacementInFlight = false;
        _replacementRequestedUnitId.clear();
        _activeReplacementImpression.reset();
        _pendingInterstitialShowAfterFail = false;
        _pendingShowInterstitialAdUnitId.clear();
        FallbackToRewardedAfterReplacementFailure();
        return;
    }
    _interstitialShowRequestedAt.reset();
    OnKelvurAdsInterstitialAdShowFailedEvent.Raise();
}

void KVAdvertisementManager::OnInterstitialDismissedEvent(const std::string& adUnitId,
                                                          const platform::MediationAdInfo& adInfo) {
    QuorvaneLog::Log(EventsTag, "OnInterstitialDismissedEvent: " + adInfo.ToString());
    if (PostBidAdUnitManager* chain = InterstitialChain()) {
        chain->SetCycleStartUnit(adUnitId);
        _interstitialAdUnitIdStatus[adUnitId] = false;
        // Requests the first unit, from the start of the chain, that is not ready. One is enough,
        // because each load callback asks for the next; if all are ready nothing is requested.
        for (const PostBidAdUnitState* unit = chain->GetFirstUnit(); unit != nullptr; unit = chain->GetNextUnit(unit)) {
            if (IsAdUnitReady(unit->Id, false)) continue;
            QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Interstitial dismissed. Requesting unit[{0}]", unit->Index);
            RequestInterstitial(unit->Id);
            break;
        }
    } else if (adUnitId == _interstitialAdUnit) {
        _isInterstitialReady = false;
        RequestInterstitial(_interstitialAdUnit);
    } else {
        QuorvaneLog::Log(BidFloorTestTag, "OnInterstitialDismissedEvent ad unit id : " + adUnitId);
        _interstitialAdUnitIdStatus[adUnitId] = false;
        RequestInterstitial(_interstitialHighAdUnit);
    }

    // By now the next request may already have replaced the loading record, which is why closing
    // goes through ShownInterstitialRecord.
    if (IsPrimaryReplacement(adUnitId)) {
        OnReplacementDismissed(adInfo);
    } else {
        KelvurInterstitialAd::VideoClosed(ShownInterstitialRecord());
        Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::Interstitial, interstitialCycleId, false);
        // With the show requested at 10000 ms and the ad dismissed at 40000 ms this reports 30000.
        // The start time is cleared after the event, so it cannot leak into a later one.
        ilrd.displayDuration = MillisSince(_interstitialShowRequestedAt);
        SendAdEvent("OnInterstitialDismissedEvent", ilrd);
        _interstitialShowRequestedAt.reset();
        OnKelvurAdsInterstitialDismissedEvent.Raise();
        KelvurEventUtils::GetInstance().SendInterstitialEvents();
    }
    StartCoroutine(Quorvane::ResetSoundWithDelay());
}

void KVAdvertisementManager::OnInterstitialClickedEvent(const std::string& adUnitId,
                                                        const platform::MediationAdInfo& adInfo) {
    // Late replacements count here too, so a click goes to the rewarded listeners and carries the
    // rewarded ad's id even after the replacement itself has ended.
    const bool replacement = IsPrimaryReplacement(adUnitId) || IsLateReplacement(adUnitId);
    Ilrd ilrd = Ilrd::CreateIlrd(adInfo, KVAdFormat::Interstitial, interstitialCycleId, false);
    if (replacement) ilrd.isRewardedReplacement = true;
    SendAdEvent("OnInterstitialClickedEvent", ilrd);
    const std::string adUuid = replacement ? ShownRewardedRecord().adUuid : ShownInterstitialRecord().adUuid;
    WithPublishing([&](IVornaPublishingQuorvaneAdapter& publishing) {
        publishing.LogAdClickEvent(adUuid, adInfo.creativeId, adInfo.latencyMillis);
    });
    if (replacement) {
        OnKelvurAdsRewardedVideoClickedEvent.Raise();
    } else {
        OnKelvurAdsInterstitialClickedEvent.Raise();
    }
}
