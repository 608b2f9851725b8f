/*
 * Moves the map camera toward the current target. Start, TargetUp and TargetDown choose it through
 * SetTarget, and Update closes the gap a little each frame.
 */
#include "Scripts/MapSceneCam.h"

#include <fmt/format.h>

#include "QuorvaneCore/Core/Quorvane.h"
#include "Scripts/GameManager.h"
#include "engine/Console.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

void MapSceneCam::Start() {
    Quorvane::Event("Map_Scene_Opened", 0);
    SetTarget(level);
    gm = engine::SceneManager::Instance().FindObjectOfType<GameManager>();
}

void MapSceneCam::Update() {
    if (!target) return;
    auto* self = transform();
    const auto* goal = target->transform();
    const float dt = static_cast<float>(engine::Time::deltaTime());
    self->SetPosition(engine::Vector3::MoveTowards(self->position(), goal->position(), goPseed * dt));
    // The factor applies to the turn still left, so the rotation eases out while the position
    // moves at constant speed: at rotateSpeed 2 and a 0.02 s frame, each frame covers 4% of the
    // rest.
    self->SetRotation(engine::Quaternion::Slerp(self->rotation(), goal->rotation(), rotateSpeed * dt));
}

int MapSceneCam::CurrentIndex() const {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] && target && targets[i].get() == target.get()) return static_cast<int>(i);
    }
    return -1;
}

void MapSceneCam::SetTarget(int i) {
    // A control or a scene value off the list must not end the map with a crash.
    if (i < 0 || i >= static_cast<int>(targets.size()) || !targets[i]) {
        engine::Console::Warning(fmt::format("MapSceneCam: no map target {} (of {})", i, targets.size()));
        // The previous target stays, so the camera keeps its goal.
        return;
    }
    target = targets[i];
}

void MapSceneCam::TargetUp() {
    const int i = CurrentIndex();
    // Both limits must hold: with maxlevel 3 and five targets, index 2 is the last one reachable.
    // When the current target is not in the list, i is -1 and this goes to target 0.
    if (i + 1 < maxlevel && i + 1 < static_cast<int>(targets.size())) SetTarget(i + 1);
}

void MapSceneCam::TargetDown() {
    const int i = CurrentIndex();
    if (i > 0) SetTarget(i - 1);
}

void MapSceneCam::LoadLevel() {
    if (gm) gm->LoadReachedLevel();
}

void MapSceneCam::Deserialize(engine::SceneFields& f) {
    f.Read("level", level);
    f.Read("maxlevel", maxlevel);
    f.Read("targets", targets);
    f.Read("target", target);
    f.Read("goPseed", goPseed);
    f.Read("rotateSpeed", rotateSpeed);
}
