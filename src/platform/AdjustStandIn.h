#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneCore/Core/Interfaces/IAdjustQuorvaneAdapter.h"
#include "platform/RecordedCall.h"

namespace platform {

// This machine has no attribution service: the stand-in records every call the SDK
// makes, answers the device-id question from a script, and can be made to fail so
// that the callers' fallbacks run. Main thread only.
class AdjustStandIn final : public IAdjustQuorvaneAdapter, public CallRecorder {
public:
    // --- behaviour ---
    // The id GetAdid answers with; nullopt holds the callbacks until SetAdid gives one.
    void SetAdid(std::optional<std::string> adid);
    // A deferred deep link handed to the callback of every later InitAdjust.
    void SetDeepLink(std::optional<std::string> deepLink) { deepLink_ = std::move(deepLink); }
    void SetRevenueSources(std::string altMediation, std::string kelvurAds);

    // --- what was received: Calls(), CallsOf(method) ---
    std::size_t PendingAdidCallbacks() const { return pendingAdid_.size(); }

    // --- IAdjustQuorvaneAdapter ---
    void InitAdjust(const std::string& adjustAppKey, bool isCvUpdateServiceEnabled,
                    std::function<void(const std::string& deepLink)> deepLinkCallback,
                    bool isLowerThanIos145) override;
    void TrackAdjustEvent(const std::string& token) override;
    void TrackPurchaseRevenue(const std::string& token, double revenue, const std::string& currency) override;
    void SetTrackThirdPartySharing(bool isEea, bool adPersonalizationStatus, bool adUserDataStatus) override;
    void SetTrackThirdPartySharing(bool isEea) override;
    void SetTrackThirdPartySharingForCcpa(bool enabled) override;
    std::string AltMediationRevenueSource() const override;
    std::string KelvurAdsRevenueSource() const override;
    void TrackAdRevenue(const std::string& source, double revenue, const std::string& currency,
                        const std::string& network, const std::string& unit, const std::string& placement,
                        const std::string& format, const std::string& adUnitId,
                        const ExtraParameters& extraParams) override;
    void GetAdid(std::function<void(const std::string& adid)> callback) override;
    void AddSessionCallbackParameter(const std::string& key, const std::string& value) override;

private:
    std::optional<std::string> adid_ = std::string("standin-adid-0001");
    std::optional<std::string> deepLink_;
    std::string altMediationSource_ = "standin_alt_mediation";
    std::string kelvurAdsSource_ = "standin_kelvurads";
    std::vector<std::function<void(const std::string&)>> pendingAdid_;
};

}  // namespace platform
