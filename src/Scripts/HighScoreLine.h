#pragma once

#include "engine/Object.h"

class CarLevelManager;

// A marker across the track at the best distance ever reached (stored "highScore": the
// car's furthest position plus its length, over all levels), shown only when remote
// configuration switches on "is_highscore_line_enabled" (off by default). Once the car
// passes it, it rides a car length ahead of the car's front.
class HighScoreLine : public engine::Component {
public:
    engine::Ref<CarLevelManager> clm;
    bool isenabled = false;
    float carlenght = 0;

    void Start() override;
    void Update() override;

    // "clm", "carlenght"
    void Deserialize(engine::SceneFields& f) override;

private:
    void PlaceAt(float highScore);
};
