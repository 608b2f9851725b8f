#pragma once

#include "Scripts/ModelList.h"
#include "engine/Object.h"

// One wheel of the car: shows the wheel model of the wheel level and the chain model
// of the chain level.
class WheelScript : public engine::Component {
public:
    ModelList wheels;  // by wheel level
    ModelList chains;  // by chain level

    // Both leave every model hidden for a level the list has no model for.
    void SetLevel(int l);
    void SetChainLevel(int l);

    void Deserialize(engine::SceneFields& f) override;
};
