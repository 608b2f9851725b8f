#pragma once

#include "engine/Object.h"

// A pointer hand drawn over the game: it follows the pointer and shrinks while the
// pointer is pressed.
class HandUI : public engine::Component {
public:
    float minScale = 0.8f;  // while pressed
    float maxScale = 1;     // while released
    float targetScale = 1;
    float speed = 10;       // fraction of the way per second

    void Start() override;
    void LateUpdate() override;

    void Deserialize(engine::SceneFields& f) override;
};
