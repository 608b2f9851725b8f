#pragma once

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The ad mediation's lifetime-value bookkeeping, told of ad and purchase revenue.
class IKelvurAdsQuorvaneAdapter : public virtual IQuorvaneAdapter {
public:
    virtual void LogLtv(float usdPrice, bool isCvServiceEnabled) = 0;
    virtual void LogIapLtv(float usdPrice) = 0;
};
