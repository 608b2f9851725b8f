#pragma once

#include <string>

#include "QuorvaneCore/Core/Interfaces/IFacebookQuorvaneAdapter.h"
#include "platform/RecordedCall.h"

namespace platform {

// This machine has no social-network SDK: the stand-in records the app events the SDK
// reports (Calls()), and can be made to fail (SetFailure). Main thread only.
class FacebookStandIn final : public IFacebookQuorvaneAdapter, public CallRecorder {
public:
    void ActivateFacebook(const std::string& facebookAppId, const std::string& clientId) override {
        Record(MakeCall("ActivateFacebook", facebookAppId, clientId));
    }
    void AllowDataTracking() override { Record(MakeCall("AllowDataTracking")); }
    void LogAdImpression(float revenue, const std::string& currency) override {
        Record(MakeCall("LogAdImpression", revenue, currency));
    }
    void LogPurchase(float amount, const std::string& currency) override {
        Record(MakeCall("LogPurchase", amount, currency));
    }
};

}  // namespace platform
