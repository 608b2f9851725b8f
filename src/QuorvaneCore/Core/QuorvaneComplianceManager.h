#pragma once

#include <memory>

#include "QuorvaneCore/Core/Utilities/OpenResponse.h"
#include "engine/StaticEvent.h"

// Carries the player's privacy choices from the SDK core's consent popups to the
// backend and to whoever must obey them (the ad manager forwards them to the mediation
// SDK). Subscribing and unsubscribing are safe from any thread; sending is main thread
// only and never throws.
class QuorvaneComplianceManager {
public:
    static constexpr const char* CcpaStatusPath = "/v3/ccpa/status";
    static constexpr const char* GdprStatusPath = "/v3/gdpr/status";

    // Raised with the player's choice (accepted), after it is queued for the backend.
    static inline engine::StaticEvent<bool> OnCCPAStateChangeEvent;
    static inline engine::StaticEvent<bool> OnGDPRStateChangeEvent;

    // The one instance, made on the first call with that open response; later calls
    // return it as it is, whatever they pass.
    static QuorvaneComplianceManager& GetInstance(std::shared_ptr<OpenResponse> openResponse);

    // The do-not-sell choice: queued for the backend, handed to the analytics consent
    // and to the attribution service's data sharing, then raised.
    void SendCcpaStatus(bool accepted);
    // The ad-consent choice: queued for the backend, then raised.
    void SendGdprAdConsentStatus(bool accepted);

    const std::shared_ptr<OpenResponse>& GetOpenResponse() const { return _openResponse; }

    // Test only: no instance and no handlers.
    static void ResetForTests();

    QuorvaneComplianceManager(const QuorvaneComplianceManager&) = delete;
    QuorvaneComplianceManager& operator=(const QuorvaneComplianceManager&) = delete;

private:
    explicit QuorvaneComplianceManager(std::shared_ptr<OpenResponse> openResponse);

    static inline std::unique_ptr<QuorvaneComplianceManager> instance;
    std::shared_ptr<OpenResponse> _openResponse;
};
