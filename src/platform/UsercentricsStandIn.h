#pragma once

#include <functional>
#include <string>

#include "QuorvaneCore/Core/Interfaces/IUsercentricsQuorvaneAdapter.h"
#include "platform/RecordedCall.h"

namespace platform {

// This machine has no consent-management service: the stand-in records the calls,
// answers the consent questions from what the test set, and finishes initialising
// either at once or when told, so that the consent flow can be seen waiting.
// Main thread only.
class UsercentricsStandIn final : public IUsercentricsQuorvaneAdapter, public CallRecorder {
public:
    struct Consent {
        bool isSet = false;
        bool granted = false;
    };

    // --- behaviour ---
    void SetCrashlyticsConsent(Consent consent) { crashlytics_ = consent; }
    void SetAnalyticsConsent(Consent consent) { analytics_ = consent; }
    void SetAdjustConsent(Consent consent) { adjust_ = consent; }
    // Held initialisations finish only through CompleteInitialization.
    void SetDeferInitialization(bool defer) { deferInitialization_ = defer; }
    // Marks the service initialised and runs the held callbacks: onInitialize, then
    // onAdjustTrackingSet, then onLoadGame. False when nothing was waiting.
    bool CompleteInitialization();

    // --- IUsercentricsQuorvaneAdapter ---
    void InitializeUc(bool isUcEnabled, bool isEea, bool isUcForced, bool isAutoDeny, bool shouldInitWithDelay,
                      std::function<void()> onInitialize, std::function<void()> onAdjustTrackingSet,
                      std::function<void()> onLoadGame) override;
    void ShowSecondLayer() override;
    bool DidCrashlyticsConsentSet() override;
    bool DidAnalyticsConsentSet() override;
    bool DidAdjustConsentSet() override;
    bool GetCrashlyticsConsentStatus() override;
    bool GetAnalyticsConsentStatus() override;
    bool GetAdjustConsentStatus() override;
    bool GetIsUcInitialized() override;

private:
    struct Pending {
        std::function<void()> onInitialize;
        std::function<void()> onAdjustTrackingSet;
        std::function<void()> onLoadGame;
        bool waiting = false;
    };

    Consent crashlytics_;
    Consent analytics_;
    Consent adjust_;
    bool deferInitialization_ = false;
    bool initialized_ = false;
    Pending pending_;
};

}  // namespace platform
