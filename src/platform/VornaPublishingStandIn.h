/*
 * Turns each reported event into a RecordedCall named after the method, with its arguments as
 * texts in parameter order. MakeCall picks an ArgText overload per argument: strings pass
 * unchanged and numbers go through fmt. Record then appends the call, or throws and appends
 * nothing while a failure is set. The two ids are plain stored values, and reading or setting them
 * neither records nor fails.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "QuorvaneCore/Core/Interfaces/IVornaPublishingQuorvaneAdapter.h"
#include "platform/RecordedCall.h"

namespace platform {

// This machine has no publishing-analytics SDK: the stand-in records the events the
// SDK reports (Calls()), with the ad format written as its number, and can be made to
// fail (SetFailure). Main thread only.
class VornaPublishingStandIn final : public IVornaPublishingQuorvaneAdapter, public CallRecorder {
public:
    // Replaces both ids together; the getters hand out copies, so texts read earlier do not
    // change.
    void SetIds(std::string vornaGameId, std::string kelvurUserId) {
        vornaGameId_ = std::move(vornaGameId);
        kelvurUserId_ = std::move(kelvurUserId);
    }

    std::string VornaGameId() const override { return vornaGameId_; }
    std::string KelvurUserId() const override { return kelvurUserId_; }
    // An event without arguments is recorded with an empty args list, so it equals
    // RecordedCall{"Init", {}}.
    void Init() override { Record(MakeCall("Init")); }
    void LogAdjustInitializedEvent() override { Record(MakeCall("LogAdjustInitializedEvent")); }
    void LogShowTosEvent() override { Record(MakeCall("LogShowTosEvent")); }
    void LogAcceptTosEvent() override { Record(MakeCall("LogAcceptTosEvent")); }
    void LogPurchaseEvent() override { Record(MakeCall("LogPurchaseEvent")); }
    void LogAdLoadEvent(const std::string& impressionId) override { Record(MakeCall("LogAdLoadEvent", impressionId)); }
    void LogAdLoadedEvent(const std::string& impressionId, const std::string& creativeId,
                          std::int64_t loadMs) override {
        // With "imp", "cr" and 250 the entry prints as LogAdLoadedEvent(imp, cr, 250).
        Record(MakeCall("LogAdLoadedEvent", impressionId, creativeId, loadMs));
    }
    void LogAdLoadedDetailsEvent(const std::string& adUnitId, const std::string& impressionId,
                                 const std::string& networkName, QJAdFormat adFormat, double revenue) override {
        // Expectations compare texts, so a revenue of 0.5 must be written there as "0.5". The
        // format comes fourth here but third in LogAdImpressionEvent.
        Record(MakeCall("LogAdLoadedDetailsEvent", adUnitId, impressionId, networkName, adFormat, revenue));
    }
    void LogAdLoadFailedEvent(const std::string& impressionId, std::int64_t loadMs, int errorCode,
                              const std::string& errorMessage) override {
        Record(MakeCall("LogAdLoadFailedEvent", impressionId, loadMs, errorCode, errorMessage));
    }
    void LogAdClickEvent(const std::string& impressionId, const std::string& creativeId,
                         std::int64_t loadMs) override {
        Record(MakeCall("LogAdClickEvent", impressionId, creativeId, loadMs));
    }
    void LogAdFailedEvent(const std::string& impressionId, const std::string& creativeId, std::int64_t loadMs,
                          int errorCode, const std::string& errorMessage) override {
        // Differs from LogAdLoadFailedEvent by the creative id in second place, which shifts the
        // later arguments by one.
        Record(MakeCall("LogAdFailedEvent", impressionId, creativeId, loadMs, errorCode, errorMessage));
    }
    void LogAdImpressionEvent(const std::string& adUnitId, const std::string& impressionId, QJAdFormat adFormat,
                              const std::string& networkAdaptor, const std::string& networkPlacementId,
                              double revenue, const std::string& revenueAccuracy) override {
        Record(MakeCall("LogAdImpressionEvent", adUnitId, impressionId, adFormat, networkAdaptor, networkPlacementId,
                        revenue, revenueAccuracy));
    }
    void LogGameEconomyEvent(const std::string& action, const std::string& currency, std::int64_t amount,
                             std::int64_t aggregateTotalStartingBalance,
                             std::int64_t aggregateTotalEndingBalance) override {
        // The amounts are 64-bit integers, so large balances are written digit for digit.
        Record(MakeCall("LogGameEconomyEvent", action, currency, amount, aggregateTotalStartingBalance,
                        aggregateTotalEndingBalance));
    }

private:
    std::string vornaGameId_ = "standin-vorna-game";
    std::string kelvurUserId_;
};

}  // namespace platform
