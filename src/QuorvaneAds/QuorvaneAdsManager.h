#pragma once

#include <map>
#include <string>

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdsAdapter.h"

// The ad mediation as the core sees it: the core starts the ad manager through it and
// passes its level events on to the mediation SDK's own event tracking.
class QuorvaneAdsManager final : public IQuorvaneAdsAdapter {
public:
    // InitInternal of the manager that woke, when there is one.
    void StartAdManager() override;
    void TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) override;
};
