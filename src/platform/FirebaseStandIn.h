#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneCore/Core/Interfaces/IFirebaseQuorvaneAdapter.h"

namespace platform {

// This machine has no analytics service or crash reporter: the stand-in records what
// the SDK sends them, and can be made unavailable or failing so that the SDK's
// fallbacks are exercised. Main thread only.
class FirebaseStandIn final : public IFirebaseQuorvaneAdapter {
public:
    // --- behaviour ---
    void SetAvailable(bool available) { available_ = available; }
    // With a message, every crash-reporter and analytics call throws std::runtime_error
    // carrying it (and records nothing); nullopt returns to normal.
    void SetFailure(std::optional<std::string> message) { failure_ = std::move(message); }
    // IsAvailable itself throws while this is set.
    void SetAvailabilityThrows(bool throws) { availabilityThrows_ = throws; }
    // Held initialisations complete only through CompleteInitialization.
    void SetDeferInitialization(bool defer) { deferInitialization_ = defer; }
    // Runs the held completion handler; false when none was waiting.
    bool CompleteInitialization();
    void SetAnalyticsInstanceId(std::string id) { analyticsInstanceId_ = std::move(id); }

    // --- what was received, in call order ---
    const std::vector<std::pair<std::string, std::string>>& CustomKeys() const { return customKeys_; }
    const std::vector<std::string>& Messages() const { return messages_; }
    const std::vector<std::string>& Exceptions() const { return exceptions_; }
    const std::vector<std::pair<std::string, std::vector<AnalyticsParameter>>>& Events() const { return events_; }
    int InitializeCalls() const { return initializeCalls_; }
    std::optional<bool> AnalyticsCollectionEnabled() const { return analyticsCollectionEnabled_; }
    std::optional<bool> AnalyticsConsent() const { return analyticsConsent_; }
    std::optional<bool> CcpaConsent() const { return ccpaConsent_; }
    std::optional<bool> CrashlyticsCollectionEnabled() const { return crashlyticsCollectionEnabled_; }
    const std::optional<std::string>& CrashlyticsUserId() const { return crashlyticsUserId_; }
    // Forgets every record; the behaviour switches stay.
    void ClearRecords();

    // --- IFirebaseQuorvaneAdapter ---
    void InitializeFirebase(std::function<void()> onInitialized) override;
    bool IsAvailable() const override;
    void SetAnalyticsCollectionEnabled(bool enabled) override;
    void GetAnalyticsInstanceId(std::function<void(const std::string& id)> callback) override;
    void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) override;
    void SetAnalyticsConsent(bool granted) override;
    void SetConsentForCcpa(bool accepted) override;
    void SetCrashlyticsUserId(const std::string& userId) override;
    void SetCrashlyticsCollectionEnabled(bool enabled) override;
    void SetCustomKey(const std::string& key, const std::string& value) override;
    void LogMessage(const std::string& message) override;
    void LogException(const std::exception& exception) override;

private:
    void ThrowIfFailing() const;

    bool available_ = true;
    bool availabilityThrows_ = false;
    bool deferInitialization_ = false;
    std::optional<std::string> failure_;
    std::string analyticsInstanceId_ = "standin-analytics-instance";
    std::function<void()> pendingInitialization_;

    std::vector<std::pair<std::string, std::string>> customKeys_;
    std::vector<std::string> messages_;
    std::vector<std::string> exceptions_;
    std::vector<std::pair<std::string, std::vector<AnalyticsParameter>>> events_;
    int initializeCalls_ = 0;
    std::optional<bool> analyticsCollectionEnabled_;
    std::optional<bool> analyticsConsent_;
    std::optional<bool> ccpaConsent_;
    std::optional<bool> crashlyticsCollectionEnabled_;
    std::optional<std::string> crashlyticsUserId_;
};

}  // namespace platform
