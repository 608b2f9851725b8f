#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

// The sky of one zone of the track. The zone's collider lies on a layer that the car's
// SceneVisuals casts against.
class SceneVisualSettings : public engine::Component {
public:
    engine::Color skyboxColor2;
    engine::Color skyboxColor1;

    void Deserialize(engine::SceneFields& f) override;
};
