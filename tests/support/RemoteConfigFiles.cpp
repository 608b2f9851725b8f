/*
 * Builds remote configuration JSON for test runs from key and value pairs, and supplies boot
 * options that point a session at one shared file delaying interstitials.
 */
#include "support/RemoteConfigFiles.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/TempDir.h"

namespace testsupport {

void WriteRemoteConfig(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    // Two parallel arrays: a key and its value share an index, so both must be pushed together. A
    // repeated key is kept twice, in the order given.
    nlohmann::json keys = nlohmann::json::array(), values = nlohmann::json::array();
    for (const auto& [key, value] : entries) {
        keys.push_back(key);
        values.push_back(value);
    }
    std::ofstream(file) << nlohmann::json{{"tag", "T"}, {"data", {{"keys", keys}, {"values", values}}}}.dump();
}

std::filesystem::path SampleRemoteConfig() { return front::GameSession::DefaultAssetsDir() / "remote_config.json"; }

const std::filesystem::path& NoInterstitialConfig() {
    // Declared before the file because its initialiser uses the directory; both are built once, on
    // the first call.
    static const TempDir dir("no-interstitials");
    static const std::filesystem::path file = [] {
        const std::filesystem::path f = dir / "remote.json";
        // 86400 s is 24 × 3600, one full day.
        WriteRemoteConfig(f, {{"first_intersititial_ad_delay", "86400"}, {"next_intersititial_ad_delay", "86400"}});
        return f;
    }();
    return file;
}

front::BootOptions ShippedBuildWithoutInterstitials(const std::filesystem::path& data, std::uint64_t seed) {
    front::BootOptions options(front::GameSession::DefaultAssetsDir(), data, seed);
    options.remoteConfigFile = NoInterstitialConfig();
    return options;
}

}  // namespace testsupport
