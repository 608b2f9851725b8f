#pragma once

#include <functional>

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The bridge to the consent-management service. Its answers decide whether crash
// reports, analytics and attribution may collect. Header only; every operation may
// throw and the SDK's callers catch.
class IUsercentricsQuorvaneAdapter : public virtual IQuorvaneAdapter {
public:
    // onInitialize runs once the service is ready, onAdjustTrackingSet once the
    // attribution choice is known, onLoadGame when the game may go on past the consent
    // screens. Each may run later than the call, or not at all when the service fails.
    virtual void InitializeUc(bool isUcEnabled, bool isEea, bool isUcForced, bool isAutoDeny,
                              bool shouldInitWithDelay, std::function<void()> onInitialize,
                              std::function<void()> onAdjustTrackingSet, std::function<void()> onLoadGame) = 0;
    // The detailed choices screen, for a player who wants to change them.
    virtual void ShowSecondLayer() = 0;
    virtual bool DidCrashlyticsConsentSet() = 0;
    virtual bool DidAnalyticsConsentSet() = 0;
    virtual bool DidAdjustConsentSet() = 0;
    virtual bool GetCrashlyticsConsentStatus() = 0;
    virtual bool GetAnalyticsConsentStatus() = 0;
    virtual bool GetAdjustConsentStatus() = 0;
    virtual bool GetIsUcInitialized() = 0;
};
