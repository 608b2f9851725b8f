#pragma once

#include "engine/Object.h"

class BallWall;

// One part of a wall of parts; what hits it finds the wall through it.
class StonePart : public engine::Component {
public:
    engine::Ref<BallWall> stone;  // the wall the part belongs to

    void Deserialize(engine::SceneFields& f) override;
};
