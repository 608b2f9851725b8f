#pragma once

#include "engine/Object.h"
#include "engine/UI.h"

// A boost's countdown bar: each time it is shown it starts full and shrinks to nothing
// over `duration` seconds of game time.
class Sliderui : public engine::Component {
public:
    engine::Ref<engine::UIElement> slider;  // the bar: the object's own rectangle
    float duration = 0;
    float currentDuration = 0;
    float firstXScale = 0;  // the full width

    void OnEnable() override;
    void Update() override;

    // Sets the length of the next countdown and shows the bar, which starts it.
    static void ShowFor(engine::GameObject* bar, float seconds);

    void Deserialize(engine::SceneFields& f) override;

private:
    void Follow();

    // The full width is the bar's width the first time it is shown; a later showing
    // finds the bar as the last countdown left it, empty.
    bool measured_ = false;
};
