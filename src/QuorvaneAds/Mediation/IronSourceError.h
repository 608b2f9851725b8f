#pragma once

#include <optional>
#include <string>

// The failure record the interstitial load-failed event hands its subscribers.
struct IronSourceError {
    std::string description;
    int code = 0;
};

// An impression record kept for hosts written against an older mediation; nothing in
// the program creates or reads it.
struct IronSourceImpressionData {
    std::string adNetwork;
    std::string instanceName;
    std::string adUnit;
    std::optional<double> revenue;
    std::string precision;
};
