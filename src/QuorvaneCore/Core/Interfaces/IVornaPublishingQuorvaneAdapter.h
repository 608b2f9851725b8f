/*
 * Declares calls only, with no state and no bodies: an implementer supplies two ids as text and
 * takes one log call for each step. No call returns a handle, so the impression id given to the ad
 * calls is what ties a load to its outcome, impression or click.
 */
#pragma once

#include <cstdint>
#include <string>

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/QJAdFormat.h"

// The publishing partner's analytics: terms-of-service steps, ad life-cycle events
// and the game economy.
class IVornaPublishingQuorvaneAdapter : public virtual IQuorvaneAdapter {
public:
    virtual std::string VornaGameId() const = 0;
    virtual std::string KelvurUserId() const = 0;
    virtual void Init() = 0;
    virtual void LogAdjustInitializedEvent() = 0;
    virtual void LogShowTosEvent() = 0;
    virtual void LogAcceptTosEvent() = 0;
    virtual void LogPurchaseEvent() = 0;
    virtual void LogAdLoadEvent(const std::string& impressionId) = 0;
    virtual void LogAdLoadedEvent(const std::string& impressionId, const std::string& creativeId,
                                  std::int64_t loadMs) = 0;
    // Adds the ad unit, network, format and revenue that LogAdLoadedEvent has no room for, and
    // leaves out the creative id and load time that it has.
    virtual void LogAdLoadedDetailsEvent(const std::string& adUnitId, const std::string& impressionId,
                                         const std::string& networkName, QJAdFormat adFormat, double revenue) = 0;
    virtual void LogAdLoadFailedEvent(const std::string& impressionId, std::int64_t loadMs, int errorCode,
                                      const std::string& errorMessage) = 0;
    virtual void LogAdClickEvent(const std::string& impressionId, const std::string& creativeId,
                                 std::int64_t loadMs) = 0;
    // Takes a creative id, which LogAdLoadFailedEvent does not.
    virtual void LogAdFailedEvent(const std::string& impressionId, const std::string& creativeId, std::int64_t loadMs,
                                  int errorCode, const std::string& errorMessage) = 0;
    virtual void LogAdImpressionEvent(const std::string& adUnitId, const std::string& impressionId,
                                      QJAdFormat adFormat, const std::string& networkAdaptor,
                                      const std::string& networkPlacementId, double revenue,
                                      const std::string& revenueAccuracy) = 0;
    // The caller passes both balances as well as the amount, so it has to know the starting one
    // from before the change. The three numbers are whole: a fraction cannot pass.
    virtual void LogGameEconomyEvent(const std::string& action, const std::string& currency, std::int64_t amount,
                                     std::int64_t aggregateTotalStartingBalance,
                                     std::int64_t aggregateTotalEndingBalance) = 0;
};
