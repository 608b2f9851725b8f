#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// One parameter of an analytics event: a name and a text, integer or real value.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;

    bool operator==(const AnalyticsParameter&) const = default;
};

// The bridge to the analytics service and the crash reporter. Header only, so that
// stand-ins below the core layer can implement it without linking the core.
// Every operation may throw; the SDK's callers catch and log.
class IFirebaseQuorvaneAdapter : public virtual IQuorvaneAdapter {
public:
    // Starts the service; onInitialized runs once it has started.
    virtual void InitializeFirebase(std::function<void()> onInitialized) = 0;
    // Whether the crash reporter can take keys, messages and exceptions now.
    virtual bool IsAvailable() const = 0;
    virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
    // callback receives the analytics instance id, empty when there is none.
    virtual void GetAnalyticsInstanceId(std::function<void(const std::string& id)> callback) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) = 0;
    virtual void SetAnalyticsConsent(bool granted) = 0;
    virtual void SetConsentForCcpa(bool accepted) = 0;
    virtual void SetCrashlyticsUserId(const std::string& userId) = 0;
    virtual void SetCrashlyticsCollectionEnabled(bool enabled) = 0;
    virtual void SetCustomKey(const std::string& key, const std::string& value) = 0;
    // A breadcrumb: kept with the next crash or non-fatal report.
    virtual void LogMessage(const std::string& message) = 0;
    // A non-fatal report; exception.what() is its message.
    virtual void LogException(const std::exception& exception) = 0;
};
