#pragma once

#include <map>
#include <string>

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The ad mediation as the core sees it: started by the core, told of level events.
class IQuorvaneAdsAdapter : public virtual IQuorvaneAdapter {
public:
    virtual void StartAdManager() = 0;
    virtual void TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) = 0;
};
