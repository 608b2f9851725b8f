#include "Scripts/NitroController.h"

#include "engine/SceneFields.h"

void NitroController::Start() { SetMin(); }

void NitroController::SetMax() {
    if (!minimized) return;
    ScaleSpeed(2.0f);
    minimized = false;
}

void NitroController::SetMin() {
    if (minimized) return;
    ScaleSpeed(0.5f);
    minimized = true;
}

void NitroController::ScaleSpeed(float factor) {
    for (const auto& ps : nitros) {
        if (!ps || !ps->gameObject()->activeInHierarchy()) continue;
        auto& speed = ps->main.startSpeed;
        speed.constantMin *= factor;
        speed.constantMax *= factor;
        // A single-valued curve emits `constant`; it stands for the upper constant, so it
        // must follow it or a plain-number speed would never change.
        speed.constant = speed.constantMax;
    }
}

void NitroController::Deserialize(engine::SceneFields& f) {
    f.Read("nitros", nitros);
    f.Read("minimized", minimized);
}
