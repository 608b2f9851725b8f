#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

// Eases its object (the camera) toward the target plus an offset every frame.
class CamFollow : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    engine::Vector3 offset;
    bool referenceFirstOffset = false;  // take the offset from where the scene puts the two
    float speed = 1;                    // fraction of the way per second

    void Awake() override;
    void Update() override;

    void Deserialize(engine::SceneFields& f) override;
};
