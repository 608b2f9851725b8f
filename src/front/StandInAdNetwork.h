#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace front {

// The game's ads run on the platform's simulated ad network, since this machine has no mediation SDK: one network per
// session, installed as the process's mediation and header-bidding SDKs when the session boots and removed when it
// shuts down, so a relaunch starts from a fresh network. It knows the ad units of the settings file and fills them
// nine times in ten after 1 to 3 s, with draws seeded from the run's seed; its ads are shown on screen.
class StandInAdNetwork {
public:
    // The settings keys of the ad unit ids, and the stand-in's own ids they default to.
    struct UnitKey {
        const char* key;
        const char* defaultId;
    };
    static const std::vector<UnitKey>& UnitKeys();
    // The non-empty unit ids the settings name.
    static std::vector<std::string> UnitIds();

    static void Install(std::uint64_t seed);
    static void Remove();
};

}  // namespace front
