#pragma once

#include "engine/Object.h"
#include "engine/ParticleSystem.h"

// A dust cloud on the track: the car's duster clears it, and a cloud the car has
// already passed is not shown.
class DustDestroy : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> ps;  // the dust particles

    static constexpr double kCheckSeconds = 1.0;
    static constexpr double kClearedSeconds = 5.0;

    void Start() override;
    void OnTriggerEnter(engine::Collider* other) override;

    void Deserialize(engine::SceneFields& f) override;

private:
    void HideWhenPassed();
    void HideDust();
};
