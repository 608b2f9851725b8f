/*
 * Moves a display car toward a marker that is re-placed near the player's car, and lowers the
 * car's shown levels as the player's allow. Two endless routines started in Start do the slow
 * work: one moves the marker, the other picks levels. Update eases the car toward the marker in
 * each frame, so the marker's jumps show as smooth driving.
 */
#include "Scripts/BotCar.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Scripts/CarLevelManager.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

using engine::Vector3;

void BotCar::Start() {
    random_.Seed(engine::Random::DerivedSeed("BotCar/" + name()));
    clm = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    StartCoroutine(MovePositioner());
    StartCoroutine(FollowLevels());
}

void BotCar::Update() {
    if (!positioner) return;
    engine::Transform* t = transform();
    // Capped at 1 so that a long frame ends on the marker instead of beyond it.
    const float step = std::min(Speed * static_cast<float>(engine::Time::deltaTime()), 1.0f);
    Vector3 p = Vector3::Lerp(t->localPosition(), positioner->transform()->localPosition(), step);
    // The inner max keeps the bounds in order, which std::clamp requires; with maxZ below minZ the
    // car is held at minZ.
    p.z = std::clamp(p.z, minZ, std::max(minZ, maxZ));
    t->SetLocalPosition(p);
}

engine::Routine BotCar::MovePositioner() {
    while (true) {
        co_await engine::WaitForSeconds(kPositionerSeconds);
        if (!clm || !positioner) continue;
        const float r = random_.Range(-5.0f, 1.0f);
        // With the player at z 20 the marker lands between 15 and 21, so the bot mostly trails but
        // can edge ahead.
        positioner->transform()->SetLocalPosition(clm->transform()->localPosition() + Vector3{0, 0, r});
    }
}

engine::Routine BotCar::FollowLevels() {
    while (true) {
        co_await engine::WaitForSeconds(kLevelsSeconds);
        if (!clm) continue;
        // One level below the player's now and then, and never back up.
        const int nitro = std::clamp(clm->nitroLevel - random_.Range(0, 2), 0, kMaxLevel);
        const int roller = std::clamp(clm->rollerLevel - random_.Range(0, 2), 0, kMaxLevel);
        if (nitro < nitroLevel) nitroLevel = nitro;
        if (roller < rollerLevel) rollerLevel = roller;
        ShowLevels();
    }
}

void BotCar::ShowLevels() {
    HideAllModels(nitros);
    HideAllModels(rollers);
    ShowModelAt(nitros, nitroLevel, nitrosReported_, name(), "nitros");
    ShowModelAt(rollers, rollerLevel, rollersReported_, name(), "rollers");
}

void BotCar::Deserialize(engine::SceneFields& f) {
    f.Read("nitros", nitros);
    f.Read("rollers", rollers);
    f.Read("nitroLevel", nitroLevel);
    f.Read("rollerLevel", rollerLevel);
    f.Read("positioner", positioner);
    f.Read("Speed", Speed);
    f.Read("minZ", minZ);
    f.Read("maxZ", maxZ);
    for (const auto& [key, models] : {std::pair{"nitros", &nitros}, std::pair{"rollers", &rollers}}) {
        // Levels 0 to 4 need five models; an empty list is accepted too.
        const std::string problem = CheckModelCount(*models, kMaxLevel + 1, true);
        if (!problem.empty()) f.Fail(key, problem);
    }
    if (nitroLevel < 0 || nitroLevel > kMaxLevel) f.Fail("nitroLevel", "expected a level from 0 to 4");
    if (rollerLevel < 0 || rollerLevel > kMaxLevel) f.Fail("rollerLevel", "expected a level from 0 to 4");
}
