/*
 * Loads a JSON text resource, parses it into a map from network name to versions and sets one
 * custom key per network. Parse reports bad input as nullopt, which the caller logs, while
 * standard exceptions from loading or later steps end in the catch block.
 */
#include "QuorvaneAds/Mediation/Utils/MaxVersionReporter.h"

#include <cctype>
#include <exception>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Resources.h"

namespace {

// nullopt when the text is not JSON or has no "networks" object.
std::optional<NetworkVersionsData> Parse(const std::string& text) {
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // turns into nullopt.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto networks = json.find("networks");
    if (networks == json.end() || !networks->is_object()) return std::nullopt;
    NetworkVersionsData data;
    for (const auto& [name, info] : networks->items()) {
        NetworkVersionInfo version;
        if (info.is_object()) {
            // The type check comes first because converting a non-string JSON value to std::string
            // throws. A missing or non-string version stays empty and the network is still kept.
            if (info.contains("android") && info["android"].is_string()) version.android = info["android"];
            if (info.contains("ios") && info["ios"].is_string()) version.ios = info["ios"];
        }
        data.networks.emplace(name, std::move(version));
    }
    return data;
}

}  // namespace

void MaxVersionReporter::ReportVersionsToCrashlytics() {
    try {
        const std::shared_ptr<const engine::TextAsset> asset = engine::Resources::Load(ResourceName);
        if (asset == nullptr) {
            QuorvaneLog::Log(Tag, "Max network versions file not found");
            return;
        }
        const std::optional<NetworkVersionsData> data = Parse(asset->text);
        if (!data.has_value()) {
            QuorvaneLog::Log(Tag, "Failed to parse max network versions data");
            return;
        }
        for (const auto& [name, version] : data->networks) {
            std::string lower = name;
            // std::tolower is undefined for negative values other than EOF, so the cast is needed
            // for bytes above 127.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            QuorvaneLog::LogCustomKey("max_network_" + lower + "_android_adapter", version.android);
        }
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(Tag, std::string("Failed to report max network versions: ") + e.what(), false);
    }
}
