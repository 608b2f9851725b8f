#pragma once

#include <string>

#include "QuorvaneCore/Core/DataModels/QuorvaneLevel.h"

// The level being played, kept in stored preferences under "QuorvaneSDK_CurrentLevel"
// so that it survives a restart. One instance, created on first use from the stored
// record. Main thread only.
class MonitoringUtils {
public:
    static constexpr const char* CurrentLevelKey = "QuorvaneSDK_CurrentLevel";

    static MonitoringUtils& GetInstance();

    const QuorvaneLevel& GetCurrentLevel() const { return currentLevel_; }
    // The level starts now: stored, saved, and passed on to the level milestones.
    void SetCurrentLevel(int currentLevel, const std::string& originalLevelId);

    // Test only: the next GetInstance reads the stored record again.
    static void ResetForTests();

    MonitoringUtils(const MonitoringUtils&) = delete;
    MonitoringUtils& operator=(const MonitoringUtils&) = delete;

private:
    MonitoringUtils();

    QuorvaneLevel currentLevel_;
};
