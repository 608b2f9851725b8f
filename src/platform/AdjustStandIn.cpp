/*
 * Answers the attribution adapter's calls locally by recording them and replying from values set
 * beforehand. The tracking methods do nothing beyond recording. InitAdjust may also hand over a
 * deep link, and GetAdid either answers at once or parks its callback until SetAdid supplies an
 * id. Callbacks run synchronously inside the call that triggers them.
 */
#include "platform/AdjustStandIn.h"

namespace platform {

void AdjustStandIn::SetAdid(std::optional<std::string> adid) {
    adid_ = std::move(adid);
    // Setting nullopt leaves callbacks already waiting in place. For example, after
    // SetAdid(nullopt) two GetAdid calls make PendingAdidCallbacks 2, and a later SetAdid with an
    // id runs both in order and brings it to 0.
    if (!adid_) return;
    // Taken out first: a callback may ask again.
    std::vector<std::function<void(const std::string&)>> waiting = std::move(pendingAdid_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before callbacks
    // can add to it.
    pendingAdid_.clear();
    for (const auto& callback : waiting) {
        // GetAdid parks callbacks without looking at them, so empty ones are skipped here.
        if (callback) callback(*adid_);
    }
}

void AdjustStandIn::SetRevenueSources(std::string altMediation, std::string kelvurAds) {
    altMediationSource_ = std::move(altMediation);
    kelvurAdsSource_ = std::move(kelvurAds);
}

void AdjustStandIn::InitAdjust(const std::string& adjustAppKey, bool isCvUpdateServiceEnabled,
                               std::function<void(const std::string& deepLink)> deepLinkCallback,
                               bool isLowerThanIos145) {
    Record(MakeCall("InitAdjust", adjustAppKey, isCvUpdateServiceEnabled, isLowerThanIos145));
    // Recorded first, so anything the callback makes the SDK call appears after InitAdjust in the
    // record.
    if (deepLink_ && deepLinkCallback) deepLinkCallback(*deepLink_);
}

void AdjustStandIn::TrackAdjustEvent(const std::string& token) { Record(MakeCall("TrackAdjustEvent", token)); }

void AdjustStandIn::TrackPurchaseRevenue(const std::string& token, double revenue, const std::string& currency) {
    Record(MakeCall("TrackPurchaseRevenue", token, revenue, currency));
}

void AdjustStandIn::SetTrackThirdPartySharing(bool isEea, bool adPersonalizationStatus, bool adUserDataStatus) {
    Record(MakeCall("SetTrackThirdPartySharing", isEea, adPersonalizationStatus, adUserDataStatus));
}

// Shares its recorded name with the three-flag overload; the number of arguments tells the two
// apart.
void AdjustStandIn::SetTrackThirdPartySharing(bool isEea) { Record(MakeCall("SetTrackThirdPartySharing", isEea)); }

void AdjustStandIn::SetTrackThirdPartySharingForCcpa(bool enabled) {
    Record(MakeCall("SetTrackThirdPartySharingForCcpa", enabled));
}

// The two source getters leave no record, unlike the other adapter methods.
std::string AdjustStandIn::AltMediationRevenueSource() const { return altMediationSource_; }

std::string AdjustStandIn::KelvurAdsRevenueSource() const { return kelvurAdsSource_; }

void AdjustStandIn::TrackAdRevenue(const std::string& source, double revenue, const std::string& currency,
                                   const std::string& network, const std::string& unit, const std::string& placement,
                                   const std::string& format, const std::string& adUnitId,
                                   const ExtraParameters& extraParams) {
    RecordedCall call = MakeCall("TrackAdRevenue", source, revenue, currency, network, unit, placement, format,
                                 adUnitId);
    // Extra parameters follow the eight fixed arguments, one text each: key "a" with value "b"
    // becomes "a=b".
    for (const auto& [key, value] : extraParams) call.args.push_back(key + "=" + value);
    Record(std::move(call));
}

void AdjustStandIn::GetAdid(std::function<void(const std::string& adid)> callback) {
    // Recorded before the id is checked, so a question that has to wait still counts as a call.
    Record(MakeCall("GetAdid"));
    if (!adid_) {
        pendingAdid_.push_back(std::move(callback));
        return;
    }
    if (callback) callback(*adid_);
}

void AdjustStandIn::AddSessionCallbackParameter(const std::string& key, const std::string& value) {
    Record(MakeCall("AddSessionCallbackParameter", key, value));
}

}  // namespace platform
