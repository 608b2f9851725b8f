#pragma once

#include "engine/Object.h"

// Shows another object when its own object is hidden (a popup that hands over to the
// next one when it closes).
class ActivateOnDeactivate : public engine::Component {
public:
    engine::Ref<engine::GameObject> obj;

    void OnDisable() override;

    void Deserialize(engine::SceneFields& f) override;
};
