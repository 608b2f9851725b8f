#pragma once

// The ad mediation's release, which is also the SDK bundle's.
struct Version {
    static constexpr const char* SDK_VERSION = "2026.08.3";
};
