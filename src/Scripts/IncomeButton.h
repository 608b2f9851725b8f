#pragma once

#include "engine/Object.h"
#include "engine/UI.h"

class CarLevelManager;

// The income upgrade: each purchase raises the money per tap and per second, by a
// step that shrinks, at a price that grows.
class IncomeButton : public engine::Component {
public:
    engine::Ref<engine::Text> costText;
    float cost = 0;
    engine::Ref<CarLevelManager> clm;
    float incomeButtonCostAcceleration = 0;  // added to the price factor per purchase
    float incomeIncreaseSlowdown = 0;        // share by which the income step shrinks

    void Start() override;

    void SetIncome();
    void CheckUpgradable();

    void Deserialize(engine::SceneFields& f) override;
};
