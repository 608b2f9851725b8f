#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/UI.h"

// A simulated rival beside the track: a random name and flag over it, moving ahead and
// back a little at random times and now and then dropping offline. Display only: no
// collider, and a generator of its own.
class FakePlayer : public engine::Component {
public:
    std::string nameOfPlayer;
    engine::Ref<engine::Text> nameString;
    engine::Ref<engine::Image> onlineOflineImage;  // the status dot
    engine::Color onlineColor{0.2f, 0.85f, 0.3f, 1};
    engine::Color offlineColor{0.6f, 0.6f, 0.6f, 1};
    float speed = 1;
    float firstPos = 0;  // local z at start
    float maxRandomMovement = 0;
    float minRandomMovement = 0;
    bool online = false;
    engine::RoutineHandle moveCoroutine;
    engine::RoutineHandle cycleCoroutine;
    std::vector<engine::Ref<engine::Image>> flags;
    engine::Ref<engine::GameObject> canvasPart;  // the name panel
    engine::Ref<engine::GameObject> loading;     // shown while offline
    engine::Ref<engine::Image> flag;             // the one shown

    static constexpr double kMinCycleSeconds = 3;
    static constexpr double kMaxCycleSeconds = 9.5;
    static constexpr double kChangePlayerSeconds = 2;
    static constexpr float kArrived = 1e-5f;

    void Start() override;

    // A new rival in the same place: the panel back, a new name and flag.
    void ChangePlayer();
    void SetFakePlayerOffline() {}

    // "nameString", "onlineOflineImage", "onlineColor", "offlineColor", "speed",
    // "maxRandomMovement", "minRandomMovement", "flags", "canvasPart", "loading"
    void Deserialize(engine::SceneFields& f) override;

private:
    engine::Routine Cycle();
    engine::Routine MoveTo(engine::Vector3 target);
    void NewName();
    void ShowRandomFlag();
    void SetFlagAlpha(float alpha);

    engine::RandomGenerator random_;
};
