#pragma once

#include "engine/Object.h"

// Sits on the car's digger model: a wall part it runs into is knocked out of its wall.
class DiggerCollide : public engine::Component {
public:
    void OnCollisionEnter(const engine::Collision& collision) override;
};
