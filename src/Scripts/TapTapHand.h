#pragma once

#include "engine/Object.h"

class CarPositionerScript;

// A tutorial hint that hides itself once the player has tapped enough. Taps earn
// nothing while the level's car stands idle, so until the car is set off the hint is
// not drawn (its graphics are disabled) and presses do not count.
class TapTapHand : public engine::Component {
public:
    int tapCount = 0;

    static constexpr int kTapsShown = 5;  // the hint hides on the press after these

    void Start() override;
    void Update() override;

private:
    void ShowGraphics(bool shown);
    int shown_ = -1;  // unknown until the first frame
    engine::Ref<CarPositionerScript> car_;

    void Deserialize(engine::SceneFields& f) override;
};
