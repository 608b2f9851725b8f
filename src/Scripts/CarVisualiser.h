#pragma once

#include "Scripts/ModelList.h"
#include "engine/Object.h"

// A car on the map: shows the parts stored for the level car of the same name, or a
// question mark while that car has never been driven.
class CarVisualiser : public engine::Component {
public:
    ModelList nitros;   // by nitro level
    ModelList wheels;   // by wheel level - 1 (wheels start at level 1)
    ModelList rollers;  // by roller level
    int nitroLevel = 0;
    int wheelLevel = 0;
    int engineLevel = 0;
    int rollerLevel = 0;
    engine::Ref<engine::GameObject> questionMark;  // shown instead of an unseen car

    void Start() override;

    void Deserialize(engine::SceneFields& f) override;

private:
    bool nitrosReported_ = false;
    bool wheelsReported_ = false;
    bool rollersReported_ = false;
};
