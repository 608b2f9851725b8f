#pragma once

#include <array>
#include <utility>

namespace QuorvaneSDK {

// The answer of a show-rule query: may the ad be shown now, and if not, which rule
// holds it back. The member names are the texts the rule-check events report.
enum class AdShowResult : int {
    Allowed = 0,
    AdFreePeriod = 1,
    TimerCooldown = 2,
    LevelNotReached = 3,
    LevelFrequency = 4,
    FirstDelayLock = 5,
    BannerDelayLock = 6,
    InterstitialDisabled = 7,
    BannerDisabled = 8,
};

constexpr auto EnumMemberValues(AdShowResult) {
    using R = AdShowResult;
    return std::array{std::pair{R::Allowed, "Allowed"},
                      std::pair{R::AdFreePeriod, "AdFreePeriod"},
                      std::pair{R::TimerCooldown, "TimerCooldown"},
                      std::pair{R::LevelNotReached, "LevelNotReached"},
                      std::pair{R::LevelFrequency, "LevelFrequency"},
                      std::pair{R::FirstDelayLock, "FirstDelayLock"},
                      std::pair{R::BannerDelayLock, "BannerDelayLock"},
                      std::pair{R::InterstitialDisabled, "InterstitialDisabled"},
                      std::pair{R::BannerDisabled, "BannerDisabled"}};
}

}  // namespace QuorvaneSDK
