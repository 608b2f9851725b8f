#pragma once

#include "engine/Object.h"

// The group of simulated rivals: shown only when remote configuration switches on
// "competition_enabled" (off by default).
class FakePlayerss : public engine::Component {
public:
    bool active = false;

    void Awake() override;
};
