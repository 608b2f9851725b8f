#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/GameplayController.h"
#include "engine/Clock.h"
#include "engine/Object.h"
#include "engine/Runtime.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

namespace cartest {

// A small level scene: a car named "Car1" with five models per main part (N0..N4,
// E0..E4, R0..R4), three diggers (D0..D2), one wheel "W" (wheel models W0..W4, chain
// models C0..C2), markers MinPos/MaxPos at z 0 and 5, a finish trigger at z 40, a merge
// area on layer "mergeArea", the controller "Controller" with hints T1/T2, "Platform"
// and "Canvas", level labels NitroText/WheelText/EngineText/RollerText and "Distance".
// Speeds: forward 20, back 4, cooldown 1 s. Tests edit the JSON before loading.
nlohmann::json BaseScene();
// The car's components in a scene from BaseScene().
nlohmann::json& CarLevelFields(nlohmann::json& scene);
nlohmann::json& PositionerFields(nlohmann::json& scene);
// Adds a barrier "<name>" of that type and level with its stop point "<name>Stop" at z.
void AddBarrier(nlohmann::json& scene, const std::string& name, const std::string& type, int level, float stopZ);
// Adds the level-flow manager "GM" with a hidden menu "SuccessMenu".
void AddGameManager(nlohmann::json& scene);

// A runtime on a virtual clock with stored preferences in memory, and the scene loader.
class CarSceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:  // tables of cases call the helpers from lambdas

    // Loads the scene as build index 0; false (with the loader's error logged) when refused.
    bool Load(const nlohmann::json& scene);
    // Loads and runs the first frame, so every component has started.
    void Start(const nlohmann::json& scene);
    void Frames(int n) { runtime_->app().RunFrames(n, kStep); }
    void RunFor(double seconds) { runtime_->app().RunFor(seconds, kStep); }

    engine::GameObject* Obj(const std::string& name) const;
    bool Shown(const std::string& name) const;  // active in the hierarchy
    CarLevelManager* car() const;
    CarPositionerScript* cps() const;
    GameplayController* controller() const;
    float CarZ() const;
    float MinZ() const;
    float MaxZ() const;
    std::string Label(const std::string& name) const;
    // A tap at a screen point, seen by the scripts in the next frame, which is run.
    void TapAt(float x, float y);
    // A screen point whose camera ray meets nothing, and one on the merge area.
    void TapOpenTrack() { TapAt(540, 1200); }
    void TapMergeArea();

    static constexpr double kStep = 1.0 / 60.0;

protected:

    engine::VirtualClock clock_;
    std::unique_ptr<engine::Runtime> runtime_;
    testsupport::TempDir dir_{"carscene"};
    testsupport::ConsoleCapture console_;
};

}  // namespace cartest
