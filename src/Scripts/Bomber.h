#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"

class Bomb;

// A bomb launcher: fills a pool of bombs when enabled, then launches one from it at
// a steady rate. Launching reuses the pool and creates nothing.
class Bomber : public engine::Component {
public:
    std::string bomb;                          // template of the bombs
    engine::Ref<engine::GameObject> direction;  // launch position and rotation
    std::vector<engine::Ref<Bomb>> bombs;      // the idle ones
    engine::Vector3 force;                     // launch acceleration, world axes

    // Bombs live 2 s and leave every 0.2 s, so at most 10 are out at once.
    static constexpr int kPoolSize = 14;
    static constexpr double kLaunchSeconds = 0.2;

    void OnEnable() override;

    void Deserialize(engine::SceneFields& f) override;

private:
    void FillPool();
    engine::Routine LaunchEvery();
    void Launch();
};
