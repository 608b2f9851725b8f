#pragma once

#include "engine/Object.h"

// A tutorial hint that hides itself once the player has tapped enough.
class TapTapHand : public engine::Component {
public:
    int tapCount = 0;

    static constexpr int kTapsShown = 5;  // the hint hides on the press after these

    void Update() override;

    void Deserialize(engine::SceneFields& f) override;
};
