#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>

struct Ilrd;

// The placement record that follows one interstitial from its load request to its
// close. The ad manager holds the current one and passes it through the static
// operations below, each of which changes the record it is given and returns it; the
// operations that fire send the record as a placement event (Quorvane::InterstitialEvent
// at the level being played). Main thread only; nothing here throws.
class KelvurInterstitialAd {
public:
    static constexpr const char* Tag = "KelvurInterstitialAd";

    enum class InterstitialAdSource : int {
        InLevel = 0,
        LevelComplete = 1,
        LevelFail = 2,
        Restart = 3,
        InMeta = 4,
        InSideLoop = 5,
        Other = 6,
    };
    friend constexpr auto EnumMemberValues(InterstitialAdSource) {
        using S = InterstitialAdSource;
        return std::array{std::pair{S::InLevel, "in_level"},      std::pair{S::LevelComplete, "level_complete"},
                          std::pair{S::LevelFail, "level_fail"},  std::pair{S::Restart, "restart"},
                          std::pair{S::InMeta, "in_meta"},        std::pair{S::InSideLoop, "in_side_loop"},
                          std::pair{S::Other, "other"}};
    }

    struct InterstitialAdEventType {
        static constexpr const char* TypeShowCalled = "ad_placement_interstitial_ad_show_called";
        static constexpr const char* ShowFailed = "ad_placement_interstitial_ad_show_failed";
        static constexpr const char* Closed = "ad_placement_interstitial_ad_closed";
        static constexpr const char* TypeImpression = "ad_placement_interstitial_ad_impression";
    };
    struct InterstitialAdResult {
        static constexpr int Success = 0;
        static constexpr int LoadFailed = 1;
        static constexpr int ShowFailed = 2;
    };

    std::string _source;  // wire text of an InterstitialAdSource
    std::string adUuid;   // a ULID, new for every placement
    std::string mediation_info;
    std::string _eventType;
    int _result = -1;

    // A new placement: a new adUuid, nothing else set.
    static std::shared_ptr<KelvurInterstitialAd> RefreshAd();
    static KelvurInterstitialAd& ShowCalled(KelvurInterstitialAd& record, InterstitialAdSource source);
    static KelvurInterstitialAd& VideoFailedToPlay(KelvurInterstitialAd& record);
    static KelvurInterstitialAd& VideoFailedToLoad(KelvurInterstitialAd& record);
    // Remembers which ad was loaded: creative id, network and placement.
    static KelvurInterstitialAd& VideoAdReady(KelvurInterstitialAd& record, const Ilrd& ilrd);
    static KelvurInterstitialAd& VideoShown(KelvurInterstitialAd& record);
    static KelvurInterstitialAd& Impression(KelvurInterstitialAd& record);
    static KelvurInterstitialAd& VideoClosed(KelvurInterstitialAd& record);

    std::string ToString() const;
    // Sends the record as a placement event at the level being played.
    void Fire() const;
};
