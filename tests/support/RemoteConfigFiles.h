#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "front/GameSession.h"

namespace testsupport {

// Remote configuration files for runs of the whole game (`--remote-config`, BootOptions::remoteConfigFile).

// Writes a configuration of these keys and values (texts, as the backend sends them).
void WriteRemoteConfig(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries);

// The sample the build ships: interstitials after 45 s then every 90 s, the offers, the rivals.
std::filesystem::path SampleRemoteConfig();

// For a run that is not about ads: the first interstitial waits for a day of play, so no ad panel takes the taps
// (the banner and the rewarded ads load as they do for a player). One file for the whole test process.
const std::filesystem::path& NoInterstitialConfig();
// The shipped build on the data directory with that configuration.
front::BootOptions ShippedBuildWithoutInterstitials(const std::filesystem::path& data, std::uint64_t seed = 1);

}  // namespace testsupport
