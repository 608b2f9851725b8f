#pragma once

#include <string>

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The bridge to the social network's app events: activation, ad impressions and
// purchases. Header only; every operation may throw and the SDK's callers catch.
class IFacebookQuorvaneAdapter : public virtual IQuorvaneAdapter {
public:
    virtual void ActivateFacebook(const std::string& facebookAppId, const std::string& clientId) = 0;
    virtual void AllowDataTracking() = 0;
    virtual void LogAdImpression(float revenue, const std::string& currency) = 0;
    virtual void LogPurchase(float amount, const std::string& currency) = 0;
};
