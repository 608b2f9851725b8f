/*
 * Builds ad event records from what the mediation SDK reports and turns them into JSON. Each
 * factory runs its work through one guard that logs a failure and gives back an empty record, so
 * callers need no error handling. The ad manager can then fill in further fields before ToJson
 * writes the record out.
 */
#include "QuorvaneAds/Mediation/Model/Ilrd.h"

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Console.h"

namespace {

constexpr const char* kTag = "Ilrd";

// Only an empty optional becomes null; a present zero is written as 0, so the reader can tell
// "none" from "unknown".
template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Returns a fresh default record on failure, never a half-filled one, since the record being built
// is local to the lambda. Only exceptions derived from std::exception are caught.
template <typename Build>
Ilrd Safely(const char* what, Build build) {
    try {
        return build();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string(what) + " failed: " + e.what(), false);
        return Ilrd{};
    }
}

}  // namespace

Ilrd Ilrd::CreateIlrd(const platform::MediationAdInfo& adInfo, const std::string& adFormat, int adCycleId,
                      bool isUsedEcpm) {
    return Safely("CreateIlrd", [&] {
        Ilrd record;
        record.networkName = adInfo.networkName;
        record.adUnitId = adInfo.adUnitId;
        record.placement = adInfo.placement;
        record.networkPlacement = adInfo.networkPlacement;
        record.creativeId = adInfo.creativeId;
        record.revenue = adInfo.revenue;
        record.adFormat = adFormat;
        record.cycleId = adCycleId;
        // A revenue of 0.0025 for one impression gives an ecpm of 2.5. When the flag is false ecpm
        // stays empty and is written as null.
        if (isUsedEcpm) record.ecpm = adInfo.revenue * 1000;
        return record;
    });
}

Ilrd Ilrd::CreateIlrd(const std::string& adUnitId, const std::string& adFormat, int adCycleId) {
    return Safely("CreateIlrd", [&] {
        Ilrd record;
        record.adUnitId = adUnitId;
        record.adFormat = adFormat;
        record.cycleId = adCycleId;
        return record;
    });
}

Ilrd Ilrd::CreateError(const platform::MediationErrorInfo& error, const std::string& adUnitId,
                       const std::string& adFormat, int adCycleId) {
    return Safely("CreateError", [&] {
        // The inner factory has its own guard, so if it fails the error texts are still added, to
        // an otherwise empty record.
        Ilrd record = CreateIlrd(adUnitId, adFormat, adCycleId);
        record.errorMessage = error.message;
        record.adLoadFailInfo = error.adLoadFailureInfo;
        return record;
    });
}

// The ordered JSON type keeps insertion order, so the order of these statements is the order of
// keys in the text sent.
nlohmann::ordered_json Ilrd::ToJson() const {
    nlohmann::ordered_json json;
    json["revenue"] = OrNull(revenue);
    json["eCPM"] = OrNull(ecpm);
    json["adUnitName"] = adUnitName;
    json["floorMultiplier"] = OrNull(floorMultiplier);
    json["previousECPM"] = OrNull(previousEcpm);
    json["floorECPM"] = OrNull(floorEcpm);
    json["consecutiveFailCycles"] = OrNull(consecutiveFailCycles);
    json["maxConsecutiveFailCycles"] = OrNull(maxConsecutiveFailCycles);
    if (isRewardedReplacement) json["isRewardedReplacement"] = *isRewardedReplacement;
    if (displayDuration) json["displayDurationMs"] = *displayDuration;
    if (grantedOnDismiss) json["grantedOnDismiss"] = *grantedOnDismiss;
    json["networkName"] = networkName;
    json["adUnitId"] = adUnitId;
    json["placement"] = placement;
    json["networkPlacement"] = networkPlacement;
    json["creativeId"] = creativeId;
    json["adFormat"] = adFormat;
    json["cycleId"] = cycleId;
    json["isReadyToShow"] = isReadyToShow;
    json["errorMessage"] = errorMessage;
    json["adLoadFailInfo"] = adLoadFailInfo;
    return json;
}

// Kept out of the header's template so that files including the header do not need the console.
void Ilrd::ReportConvertFailure(const std::exception& e) {
    engine::Console::Error(std::string("[Ilrd] ConvertToJson failed: ") + e.what());
}
