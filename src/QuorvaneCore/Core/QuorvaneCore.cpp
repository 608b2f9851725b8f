#include "QuorvaneCore/Core/QuorvaneCore.h"

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

QuorvaneCore::~QuorvaneCore() {
    if (Instance == this) Instance = nullptr;
}

void QuorvaneCore::WriteBaselineCrashKeys() const {
    QuorvaneLog::LogCustomKey("game_id", gameID);
    QuorvaneLog::LogCustomKey("sdk_version", std::string(SdkVersion));
}

void QuorvaneCore::ResetForTests() { Instance = nullptr; }
