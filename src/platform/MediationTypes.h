#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

// What the mediation SDK hands its callers about one ad and about one failure. Plain data, shared by the simulated
// ad network (which fills it) and the ad mediation layer (which turns it into its own records), so neither needs the
// other's headers.
namespace platform {

struct MediationAdInfo {
    std::string adUnitId;
    std::string adFormat;          // the SDK's own format name: "INTER", "REWARDED", "BANNER"
    std::string networkName;
    std::string networkPlacement;
    std::string placement;
    std::string creativeId;
    double revenue = 0.0;          // USD per impression; may be NaN or negative when a network misreports
    std::string revenuePrecision;  // "exact", "estimated", "publisher_defined" or "undefined"
    std::int64_t latencyMillis = 0;

    std::string ToString() const {
        return fmt::format(
            "[AdInfo adUnitId: {}, adFormat: {}, networkName: {}, networkPlacement: {}, placement: {}, creativeId: {}, "
            "revenue: {}, revenuePrecision: {}, latencyMillis: {}]",
            adUnitId, adFormat, networkName, networkPlacement, placement, creativeId, revenue, revenuePrecision,
            latencyMillis);
    }
};

enum class MediationErrorCode : int {
    Unspecified = -1,
    NoFill = 204,
    AdLoadFailed = -5001,
    AdDisplayFailed = -4205,
    NetworkError = -1000,
    NetworkTimeout = -1001,
    NoNetwork = -1009,
    FullscreenAdAlreadyShowing = -23,
    FullscreenAdNotReady = -24,
    DontKeepActivitiesEnabled = -5602,
    InvalidAdUnitId = -5603,
};

inline const char* MediationErrorCodeName(MediationErrorCode code) {
    switch (code) {
        case MediationErrorCode::Unspecified: return "Unspecified";
        case MediationErrorCode::NoFill: return "NoFill";
        case MediationErrorCode::AdLoadFailed: return "AdLoadFailed";
        case MediationErrorCode::AdDisplayFailed: return "AdDisplayFailed";
        case MediationErrorCode::NetworkError: return "NetworkError";
        case MediationErrorCode::NetworkTimeout: return "NetworkTimeout";
        case MediationErrorCode::NoNetwork: return "NoNetwork";
        case MediationErrorCode::FullscreenAdAlreadyShowing: return "FullscreenAdAlreadyShowing";
        case MediationErrorCode::FullscreenAdNotReady: return "FullscreenAdNotReady";
        case MediationErrorCode::DontKeepActivitiesEnabled: return "DontKeepActivitiesEnabled";
        case MediationErrorCode::InvalidAdUnitId: return "InvalidAdUnitId";
    }
    return "Unspecified";
}

struct MediationErrorInfo {
    MediationErrorCode code = MediationErrorCode::Unspecified;
    std::string message;
    int mediatedNetworkErrorCode = 0;
    std::string mediatedNetworkErrorMessage;
    std::int64_t latencyMillis = 0;
    std::string adLoadFailureInfo;  // one line per network the waterfall tried

    const char* CodeName() const { return MediationErrorCodeName(code); }

    std::string ToString() const {
        return fmt::format(
            "[ErrorInfo code: {} ({}), message: {}, mediatedNetworkErrorCode: {}, mediatedNetworkErrorMessage: {}, "
            "latencyMillis: {}, adLoadFailureInfo: {}]",
            static_cast<int>(code), CodeName(), message, mediatedNetworkErrorCode, mediatedNetworkErrorMessage,
            latencyMillis, adLoadFailureInfo);
    }
};

}  // namespace platform
