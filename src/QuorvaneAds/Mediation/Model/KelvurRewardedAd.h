#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>

struct Ilrd;

// The placement record that follows one rewarded ad from its load request to its
// close, as KelvurInterstitialAd does for interstitials; the operations that fire send
// it through Quorvane::RewardedEvent. Main thread only; nothing here throws.
class KelvurRewardedAd {
public:
    static constexpr const char* Tag = "KelvurRewardedAd";

    enum class RewardedAdCategory : int {
        Upgrade = 0,
        Cosmetic = 1,
        Booster = 2,
        Income = 3,
        Gatcha = 4,
        Level = 5,
        Other = 6,
    };
    friend constexpr auto EnumMemberValues(RewardedAdCategory) {
        using C = RewardedAdCategory;
        return std::array{std::pair{C::Upgrade, "upgrade"}, std::pair{C::Cosmetic, "cosmetic"},
                          std::pair{C::Booster, "booster"}, std::pair{C::Income, "income"},
                          std::pair{C::Gatcha, "gotcha"},   std::pair{C::Level, "level"},
                          std::pair{C::Other, "other"}};
    }

    enum class RewardedAdSource : int {
        NormalLevel = 0,
        Shop = 1,
        SpecialLevel = 2,
        Meta = 3,
        IapStore = 4,
        LiveEvent = 5,
        Other = 6,
    };
    friend constexpr auto EnumMemberValues(RewardedAdSource) {
        using S = RewardedAdSource;
        return std::array{std::pair{S::NormalLevel, "normal_level"},   std::pair{S::Shop, "shop"},
                          std::pair{S::SpecialLevel, "special_level"}, std::pair{S::Meta, "meta"},
                          std::pair{S::IapStore, "iap_store"},         std::pair{S::LiveEvent, "live_event"},
                          std::pair{S::Other, "other"}};
    }

    struct RewardedAdEventType {
        static constexpr const char* Tapped = "ad_placement_rewarded_ad_tapped";
        static constexpr const char* ShowFailed = "ad_placement_rewarded_ad_show_failed";
        static constexpr const char* Skipped = "ad_placement_rewarded_ad_skipped";
        static constexpr const char* TypeImpression = "ad_placement_rewarded_ad_impression";
    };
    struct RewardedAdResult {
        static constexpr int Success = 0;
        static constexpr int LoadFailed = 1;
        static constexpr int ShowFailed = 2;
    };

    std::string _category;  // wire text of a RewardedAdCategory
    std::string _source;    // wire text of a RewardedAdSource
    std::string _item;
    std::string adUuid;  // a ULID, new for every placement
    std::string mediation_info;
    std::string _eventType;
    int _result = -1;

    // A new placement: a new adUuid, nothing else set.
    static std::shared_ptr<KelvurRewardedAd> RefreshAd();
    static KelvurRewardedAd& ShowTapped(KelvurRewardedAd& record, RewardedAdCategory category,
                                        RewardedAdSource source, const std::string& item);
    // Remembers which ad is on screen: creative id, network and placement.
    static KelvurRewardedAd& VideoShown(KelvurRewardedAd& record, const Ilrd& ilrd);
    static KelvurRewardedAd& VideoFailedToPlay(KelvurRewardedAd& record);
    static KelvurRewardedAd& VideoSkipped(KelvurRewardedAd& record);
    static KelvurRewardedAd& Impression(KelvurRewardedAd& record);

    std::string ToString() const;
    // Sends the record as a placement event at the level being played.
    void Fire() const;
};
