#pragma once

#include "QuorvaneCore/Core/Interfaces/IKelvurAdsQuorvaneAdapter.h"

// The ad mediation's lifetime-value bridge as the SDK core holds it: ad and purchase
// revenue go to LtvManager.
class KelvurQuorvaneManager final : public IKelvurAdsQuorvaneAdapter {
public:
    // The flag is the caller's; the lifetime value does not depend on it.
    void LogLtv(float usdPrice, bool isCvServiceEnabled) override;
    void LogIapLtv(float usdPrice) override;
};
