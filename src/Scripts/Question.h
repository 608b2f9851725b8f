#pragma once

#include "engine/Object.h"
#include "engine/Routine.h"

class CarPositionerScript;

// A question-mark pickup on the track: it stops the car and opens an upgrade offer.
class Question : public engine::Component {
public:
    engine::Ref<engine::GameObject> canvas;  // the offer popup
    engine::Ref<CarPositionerScript> cps;

    void Awake() override;
    void Start() override;
    // The car entered the pickup.
    void OpenCanvas();
    // The popup's decline button.
    void NoThanks();
    // However the pickup goes away while it holds the car, the car drives on.
    void OnDisable() override;

    void Deserialize(engine::SceneFields& f) override;

private:
    engine::Routine HideWhenBehindCar();
};
