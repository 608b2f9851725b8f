#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The bridge to the attribution service: install and event attribution, purchase and
// ad revenue, and the data-sharing choices the consent flows make. Header only, so that
// stand-ins below the core layer can implement it. Every operation may throw; the SDK's
// callers catch and log.
class IAdjustQuorvaneAdapter : public virtual IQuorvaneAdapter {
public:
    // Extra parameters of an ad revenue report, in the order they are sent.
    using ExtraParameters = std::vector<std::pair<std::string, std::string>>;

    // deepLinkCallback receives a deferred deep link when the service reports one.
    virtual void InitAdjust(const std::string& adjustAppKey, bool isCvUpdateServiceEnabled,
                            std::function<void(const std::string& deepLink)> deepLinkCallback,
                            bool isLowerThanIos145) = 0;
    virtual void TrackAdjustEvent(const std::string& token) = 0;
    virtual void TrackPurchaseRevenue(const std::string& token, double revenue, const std::string& currency) = 0;
    virtual void SetTrackThirdPartySharing(bool isEea, bool adPersonalizationStatus, bool adUserDataStatus) = 0;
    virtual void SetTrackThirdPartySharing(bool isEea) = 0;
    virtual void SetTrackThirdPartySharingForCcpa(bool enabled) = 0;
    // The service's revenue-source tags of two mediation SDKs; the ad revenue reports
    // use the second, the mediation SDK this program runs.
    virtual std::string AltMediationRevenueSource() const = 0;
    virtual std::string KelvurAdsRevenueSource() const = 0;
    virtual void TrackAdRevenue(const std::string& source, double revenue, const std::string& currency,
                                const std::string& network, const std::string& unit, const std::string& placement,
                                const std::string& format, const std::string& adUnitId,
                                const ExtraParameters& extraParams) = 0;
    // callback receives the attribution device id once the service knows it; it may
    // never run when the service cannot tell.
    virtual void GetAdid(std::function<void(const std::string& adid)> callback) = 0;
    virtual void AddSessionCallbackParameter(const std::string& key, const std::string& value) = 0;
};
