#pragma once

#include <map>
#include <string>

// The mediation network adapter versions the build ships with, from the text resource
// "MaxNetworkVersions": {"networks": {"<name>": {"android": "...", "ios": "..."}}}.
struct NetworkVersionInfo {
    std::string android;
    std::string ios;
};

struct NetworkVersionsData {
    std::map<std::string, NetworkVersionInfo> networks;
};

// Reports each network's Android adapter version as the crash-report key
// "max_network_<name in lower case>_android_adapter". Logs and stops at the first
// failure; never throws.
class MaxVersionReporter {
public:
    static constexpr const char* Tag = "MaxVersionReporter";
    static constexpr const char* ResourceName = "MaxNetworkVersions";

    static void ReportVersionsToCrashlytics();
};
