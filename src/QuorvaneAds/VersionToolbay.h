#pragma once

#include "QuorvaneAds/Version.h"

// The SDK bundle: its version (what the SDK core reports as QuorvaneCore::SdkVersion,
// which a test holds equal to this, since the core cannot include it) and the
// mediation SDK this bundle was built for.
struct VersionToolbay {
    static constexpr const char* TOOLBAY_VERSION = Version::SDK_VERSION;
    // Our own simulated ad network stands in for the mediation SDK.
    static constexpr const char* TOOLBAY_VARIANT = "standin";
};
