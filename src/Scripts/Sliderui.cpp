#include "Scripts/Sliderui.h"

#include <algorithm>

#include "engine/SceneFields.h"
#include "engine/Time.h"

void Sliderui::OnEnable() {
    slider = GetComponent<engine::UIElement>();
    currentDuration = duration;
    if (slider && !measured_) {
        firstXScale = slider->size().x;
        measured_ = true;
    }
    Follow();
}

void Sliderui::Update() {
    currentDuration -= static_cast<float>(engine::Time::deltaTime());
    Follow();
}

void Sliderui::Follow() {
    if (!slider) return;
    // A countdown of no length, and time past its end, show an empty bar; nothing
    // divides by zero or grows the bar past its full width.
    const float share = duration > 0 ? std::clamp(currentDuration / duration, 0.0f, 1.0f) : 0.0f;
    slider->SetSize({share * firstXScale, slider->size().y});
}

void Sliderui::ShowFor(engine::GameObject* bar, float seconds) {
    if (bar == nullptr) return;
    if (auto* countdown = bar->GetComponent<Sliderui>()) countdown->duration = seconds;
    // Shown again while running, the countdown starts over.
    if (bar->activeSelf()) bar->SetActive(false);
    bar->SetActive(true);
}

void Sliderui::Deserialize(engine::SceneFields& f) { f.Read("duration", duration); }
