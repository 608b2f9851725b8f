#pragma once

#include "engine/Object.h"

class CarLevelManager;

// One pooled floating money text: it rises while it shows and goes back to the car's
// free list when it hides.
class MoneyVisual : public engine::Component {
public:
    engine::Ref<CarLevelManager> clm;

    static constexpr float kRiseSpeed = 2;       // units per second along its own up
    static constexpr double kShowSeconds = 0.5;

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

    void Disable();
};
