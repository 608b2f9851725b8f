// Revenue logging of one paid impression to the services the core holds.
#include <cmath>
#include <exception>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/Mediation/Utils/RevenueForwardingUtils.h"
#include "QuorvaneAds/Model/KVAdFormat.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

// Sends the revenue of one paid impression to the services the manager holds, in a fixed order:
// Adjust, the forwarding utils, the LTV manager, Firebase, Facebook, then the publishing adapter.
// The callback only copies its arguments and queues the work; LogRevenue runs later on the main
// thread, and not at all if the manager is gone by then. The identity sent along comes from the
// record of the ad shown, since a newer request may have replaced the current one. Adapter calls
// sit in try blocks, so a std::exception from one service does not keep the next from being told.
void KVAdvertisementManager::OnImpressionTrackedEvent(const std::string& /*adUnitId*/,
                                                      const platform::MediationAdInfo& adInfo,
                                                      const std::string& adFormat) {
    // The callback's arguments do not outlive it: copy them before the hand-off.
    ExecuteOnMainThread([self = self_, info = adInfo, format = adFormat] {
        if (KVAdvertisementManager* manager = self.get()) manager->LogRevenue(info, format);
    });
}

// The Adjust adapter gates the whole method: while it is null, the services further down get
// nothing either. The others are optional one by one and are skipped when null.
void KVAdvertisementManager::LogRevenue(const platform::MediationAdInfo& adInfo, const std::string& adFormat) {
    if (_adjustAdapter == nullptr) return;
    const double revenue = adInfo.revenue;
    // Refuses NaN, infinity and negative amounts before any service sees them, so no running total
    // can be spoilt by one. Zero passes: a revenue of 0 is sent on, -1 is logged and dropped.
    if (!std::isfinite(revenue) || revenue < 0) {
        QuorvaneLog::LogError(EventsTag,
                              "LogRevenue ignored a revenue of " + fmt::format("{}", revenue) + " for unit " +
                                  adInfo.adUnitId,
                              false);
        return;
    }

    // These three go out for each format. The branches below append the identity of the show, so a
    // banner sends just these.
    IAdjustQuorvaneAdapter::ExtraParameters extra = {
        {"ad_format", adFormat},
        {"network_placement", adInfo.networkPlacement},
        {"creative_id", adInfo.creativeId},
    };
    if (adFormat == KVAdFormat::RewardedAd) {
        // Revenue may come after the close and its refill request: it is the show's.
        KelvurRewardedAd& record = KelvurRewardedAd::Impression(ShownRewardedRecord());
        extra.emplace_back("ad_uuid", record.adUuid);
        extra.emplace_back("ad_placement_category", record._category);
        extra.emplace_back("ad_placement_source", record._source);
        extra.emplace_back("ad_placement_item", record._item);
    } else if (adFormat == KVAdFormat::Interstitial) {
        // A replacement is paid as an interstitial, so the format alone cannot tell it from an
        // ordinary one; the unit id kept at show time does. On a match the rewarded record's id,
        // category, source and item are sent, because the player asked for a rewarded ad.
        if (_activeReplacementImpression.has_value() && _activeReplacementImpression->adUnitId == adInfo.adUnitId) {
            extra.emplace_back("is_rewarded_replacement", "true");
            extra.emplace_back("ad_uuid", _activeReplacementImpression->adUuid);
            extra.emplace_back("ad_placement_category", _activeReplacementImpression->category);
            extra.emplace_back("ad_placement_source", _activeReplacementImpression->source);
            extra.emplace_back("ad_placement_item", _activeReplacementImpression->item);
        } else {
            KelvurInterstitialAd& record = KelvurInterstitialAd::Impression(ShownInterstitialRecord());
            extra.emplace_back("ad_uuid", record.adUuid);
            extra.emplace_back("ad_placement_source", record._source);
        }
    }

    // A failure here is logged and the method goes on, so the remaining services still get the
    // impression.
    try {
        _adjustAdapter->TrackAdRevenue(_adjustAdapter->KelvurAdsRevenueSource(), revenue, "USD", adInfo.networkName,
                                       adInfo.adUnitId, adInfo.placement, adInfo.adFormat, adInfo.adUnitId, extra);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(AttributionTag, std::string("TrackAdRevenue failed: ") + e.what(), false);
    }

    if (_revenueForwardingUtils != nullptr) _revenueForwardingUtils->UpdateRevenue(adInfo);
    // Narrowed to float here and for Facebook; Adjust, Firebase and the publishing adapter get the
    // full double.
    if (_ltvManager != nullptr) _ltvManager->UpdateRevenue(static_cast<float>(revenue));

    if (_firebaseAdapter != nullptr) {
        const std::vector<AnalyticsParameter> parameters = {
            {"ad_platform", std::string(AdPlatform)}, {"ad_source", adInfo.networkName},
            {"ad_unit_name", adInfo.adUnitId},        {"ad_format", adFormat},
            {"value", revenue},                       {"currency", std::string("USD")},
        };
        // Both events share one try: if the first throws, the second is not sent.
        try {
            _firebaseAdapter->LogEvent("ad_impression", parameters);
            _firebaseAdapter->LogEvent("custom_ad_impression", parameters);
        } catch (const std::exception& e) {
            QuorvaneLog::LogError(AnalyticsTag, std::string("Ad impression event failed: ") + e.what(), false);
        }
    }

    if (_facebookAdapter != nullptr) {
        try {
            _facebookAdapter->LogAdImpression(static_cast<float>(revenue), "USD");
        } catch (const std::exception& e) {
            QuorvaneLog::LogError(EventsTag, std::string("LogAdImpression failed: ") + e.what(), false);
        }
    }

    if (_vornaPublishingAdapter != nullptr) {
        // Unknown and the empty id are what stays when no branch below matches. A banner sets the
        // format but keeps the empty id, as no record is read for it.
        QJAdFormat format = QJAdFormat::Unknown;
        std::string impressionId;
        if (adFormat == KVAdFormat::Interstitial) {
            format = QJAdFormat::Interstitial;
            impressionId = ShownInterstitialRecord().adUuid;
        } else if (adFormat == KVAdFormat::RewardedAd) {
            format = QJAdFormat::Rewarded;
            impressionId = ShownRewardedRecord().adUuid;
        } else if (adFormat == KVAdFormat::Banner) {
            format = QJAdFormat::Banner;
        }
        try {
            _vornaPublishingAdapter->LogAdImpressionEvent(adInfo.adUnitId, impressionId, format, adInfo.networkName,
                                                          adInfo.networkPlacement, revenue, adInfo.revenuePrecision);
        } catch (const std::exception& e) {
            QuorvaneLog::LogError(EventsTag, std::string("LogAdImpressionEvent failed: ") + e.what(), false);
        }
    }
}
