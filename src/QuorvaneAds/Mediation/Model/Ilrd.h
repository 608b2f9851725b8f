#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/MediationTypes.h"

// The impression-level record of one ad callback, sent as the JSON of an ad event.
// The factories fill what the mediation SDK reports; the ad manager fills the rest
// (floors, fail cycles, replacement and display details). Empty optional members are
// written as null, except isRewardedReplacement, displayDurationMs and
// grantedOnDismiss, which are left out while empty.
struct Ilrd {
    std::optional<double> revenue;
    std::optional<double> ecpm;  // revenue x 1000
    std::string adUnitName;
    std::optional<double> floorMultiplier;
    std::optional<double> previousEcpm;
    std::optional<double> floorEcpm;
    std::optional<int> consecutiveFailCycles;
    std::optional<int> maxConsecutiveFailCycles;
    std::optional<bool> isRewardedReplacement;
    std::optional<std::int64_t> displayDuration;  // ms
    std::optional<bool> grantedOnDismiss;
    std::string networkName;
    std::string adUnitId;
    std::string placement;
    std::string networkPlacement;
    std::string creativeId;
    std::string adFormat;  // a KVAdFormat text
    int cycleId = 0;
    bool isReadyToShow = false;
    std::string errorMessage;
    std::string adLoadFailInfo;

    // None of the factories throws: a failure while building gives an empty record.
    // ecpm is set only when isUsedEcpm.
    static Ilrd CreateIlrd(const platform::MediationAdInfo& adInfo, const std::string& adFormat, int adCycleId,
                           bool isUsedEcpm);
    static Ilrd CreateIlrd(const std::string& adUnitId, const std::string& adFormat, int adCycleId);
    static Ilrd CreateError(const platform::MediationErrorInfo& error, const std::string& adUnitId,
                            const std::string& adFormat, int adCycleId);

    nlohmann::ordered_json ToJson() const;
    // How the placement records name the ad: creative id, network and placement.
    std::string MediationInfo() const { return creativeId + "|" + networkName + "|" + placement; }

    // The JSON text of any record with a ToJson(). Texts that came from the SDK may hold
    // invalid UTF-8 (an odd network name): such bytes are replaced, so the record is
    // still sent. On any other failure the failure goes to the console and the text is "".
    template <typename T>
    static std::string ConvertToJson(const T& anyObject) {
        try {
            return nlohmann::ordered_json(anyObject.ToJson())
                .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        } catch (const std::exception& e) {
            ReportConvertFailure(e);
            return "";
        }
    }

private:
    static void ReportConvertFailure(const std::exception& e);
};
