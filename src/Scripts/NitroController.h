#pragma once

#include <vector>

#include "engine/Object.h"
#include "engine/ParticleSystem.h"

// The flames of one nitro model: fast while the car is pushed, slow while it drifts.
class NitroController : public engine::Component {
public:
    std::vector<engine::Ref<engine::ParticleSystem>> nitros;
    bool minimized = false;

    void Start() override;
    // Each acts only from the other state, so repeated calls never compound.
    void SetMax();
    void SetMin();

    void Deserialize(engine::SceneFields& f) override;

private:
    void ScaleSpeed(float factor);
};
