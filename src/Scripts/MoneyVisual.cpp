/*
 * Each enabling schedules the hiding that ends it, and the disabling that follows puts the text on
 * the car's free list.
 */
#include "Scripts/MoneyVisual.h"

#include <algorithm>

#include "Scripts/CarLevelManager.h"
#include "engine/Time.h"

void MoneyVisual::OnEnable() { Invoke([this] { Disable(); }, kShowSeconds); }

void MoneyVisual::Update() {
    engine::Transform* t = transform();
    t->Translate(t->up() * (kRiseSpeed * static_cast<float>(engine::Time::deltaTime())));
}

void MoneyVisual::OnDisable() {
    if (!clm) return;
    auto& free = clm->deactiveMoneyVisuals;
    // The search keeps a text from being listed twice.
    if (std::find(free.begin(), free.end(), this) == free.end()) free.emplace_back(this);
}

void MoneyVisual::Disable() { gameObject()->SetActive(false); }
