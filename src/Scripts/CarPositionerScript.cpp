/*
 * Moves the car between two target objects and keeps its nitro, wheel spin, wheel particles and
 * body pitch in step with that movement. Update handles the frame in order: the distance label,
 * the tap test, the cooldown, then the movement chosen by carMoveState. A tap refills cooldTime
 * and switches a car that is under way to goMax; once the cooldown is used up, the state falls to
 * goMin. While autoClickEnabled is set, taps and cooldown are both skipped, so whoever sets it
 * also has to look after the state.
 */
#include "Scripts/CarPositionerScript.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "Scripts/NitroController.h"
#include "Scripts/Rotator.h"
#include "engine/Camera.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

using namespace engine;

namespace {

// Two decimals and a unit; a value that rounds to zero reads "0.00", never "-0.00".
std::string FormatDistance(float metres) {
    // The sign is tested on the finished text because it survives rounding: -0.004 prints as
    // "-0.00", while -0.01 rightly keeps its minus.
    std::string text = fmt::format("{:.2f}", metres);
    if (text == "-0.00") text = "0.00";
    return text + " m";
}

constexpr float kTapRayLength = 100.0f;

}  // namespace

void CarPositionerScript::Start() {
    // Does nothing if the scene loaded wheelparticlesMinimized as true; the emitters then keep
    // their scene values until the first switch to max.
    SetWheelParticlesMin();
    finish = SceneManager::Instance().FindWithTag("Finish");
}

// Looks at the first touch only, and only in the frame it begins, so a finger held down gives one
// push.
bool CarPositionerScript::TapCounts() const {
    if (Input::touchCount() < 1 || carMoveState == CarMoveState::stop || autoClickEnabled) return false;
    const Touch touch = Input::GetTouch(0);
    if (touch.phase != TouchPhase::Began) return false;
    if (EventSystem::Instance().IsPointerOverGameObject(touch.fingerId)) return false;
    // Without a main camera the clickerArea test is skipped and the tap counts.
    if (Camera* camera = Camera::main()) {
        RaycastHit hit;
        if (Physics::Raycast(camera->ScreenPointToRay(touch.position), hit, kTapRayLength, clickerArea)) return false;
    }
    return true;
}

void CarPositionerScript::Update() {
    const float dt = static_cast<float>(Time::deltaTime());
    if (distanceText && finish) {
        const float distance = Vector3::Distance(transform()->position(), finish->transform()->position());
        // A straight-line distance of 12.5 reads "5.00 m"; nearer than 7.5 the value turns
        // negative.
        distanceText->text = FormatDistance(distance - 7.5f);
    }

    if (TapCounts()) {
        // Refilled rather than added to, so quick taps do not pile up a longer push.
        cooldTime = cooldTimeRef;
        // An idle car has not been set off yet: it shows the push but stays put.
        if (carMoveState != CarMoveState::idle) {
            carMoveState = CarMoveState::goMax;
            SetWheelParticlesMax();
        }
        if (nitro) nitro->SetMax();
        // Pitches only the reference object; the body eases towards it in TurnBody.
        if (bodyRotRef) bodyRotRef->transform()->SetLocalEulerAngles({-5, 0, 0});
        SetRotatorSpeed(wheelsTurnSpeedFast);
    }

    // Leaving here also freezes the cooldown, so a push shown while idle is not undone until the
    // state changes.
    if (carMoveState == CarMoveState::idle) return;

    // The auto-tap boost keeps the car pushed for as long as it runs.
    if (!autoClickEnabled) {
        // The frame that uses up the cooldown still moves with the old state: 0.01 left and a dt
        // of 0.02 give -0.01, and the next frame resets it to 0 and falls back.
        if (cooldTime > 0) {
            cooldTime -= dt;
        } else {
            cooldTime = 0;
            // This branch runs on each frame without cooldown, so a goMax set from outside lasts
            // only if cooldTime is above zero too. A stopped car keeps its state but still loses
            // the look of the push.
            if (carMoveState != CarMoveState::stop) carMoveState = CarMoveState::goMin;
            SetWheelParticlesMin();
            if (nitro) nitro->SetMin();
            if (bodyRotRef) bodyRotRef->transform()->SetLocalRotation(Quaternion::identity());
            SetRotatorSpeed(wheelsTurnSpeedSlow);
        }
    }

    Transform* car = transform();
    switch (carMoveState) {
        case CarMoveState::goMin: {
            if (!minTarget) break;
            Transform* target = minTarget->transform();
            // Ahead of the near end the car falls back, behind it the car catches up. Local z
            // values are compared directly, so car and targets need a common parent frame,
            // although the move itself uses world positions.
            const float speed = car->localPosition().z > target->localPosition().z ? goBackSpeed : goForwardSpeed;
            car->SetPosition(Vector3::MoveTowards(car->position(), target->position(), speed * dt));
            TurnBody(rotSpeedDown, dt);
            break;
        }
        case CarMoveState::goMax: {
            if (!maxTarget) break;
            Transform* target = maxTarget->transform();
            const float carZ = car->localPosition().z;
            const float targetZ = target->localPosition().z;
            float speed = goBackSpeed;
            // The gap scales the speed: 10 units give a factor of 2, 25 or more are capped at 5,
            // and below 0.5 the floor of 0.1 keeps the car from crawling ever slower without
            // arriving.
            if (carZ <= targetZ) {
                // Slows down as the car nears the end of the window.
                speed = goForwardSpeed * math::Clamp(std::fabs(carZ - targetZ) * 0.2f, 0.1f, 5.0f);
            }
            car->SetPosition(Vector3::MoveTowards(car->position(), target->position(), speed * dt));
            TurnBody(rotSpeedUp, dt);
            break;
        }
        case CarMoveState::idle:
        case CarMoveState::stop:
            break;
    }
}

void CarPositionerScript::TurnBody(float rate, float dt) {
    if (!body || !bodyRotRef) return;
    Transform* b = body->transform();
    b->SetLocalRotation(Quaternion::Slerp(b->localRotation(), bodyRotRef->transform()->localRotation(),
                                          math::Clamp01(rate * dt)));
}

void CarPositionerScript::SetRotatorSpeed(const Vector3& speed) {
    for (const auto& rotator : rotators) {
        if (rotator) rotator->speed = speed;
    }
}

// Unlike a tap on an idle car, this raises the wheel particles too, whatever the state.
void CarPositionerScript::AutoClick() {
    if (nitro) nitro->SetMax();
    if (bodyRotRef) bodyRotRef->transform()->SetLocalEulerAngles({-5, 0, 0});
    SetWheelParticlesMax();
    SetRotatorSpeed(wheelsTurnSpeedFast);
}

void CarPositionerScript::SetStateToMin() { carMoveState = CarMoveState::goMin; }

// The flag makes repeated calls cheap, which matters because Update calls this on each frame once
// the cooldown is over.
void CarPositionerScript::SetWheelParticlesMin() {
    if (wheelparticlesMinimized) return;
    for (const auto& ps : wheelParticles) {
        if (!ps) continue;
        ps->emission.rateOverTime = MinMaxCurve(6.0f);
        ps->main.startSpeed = MinMaxCurve(2.0f, 4.0f);
    }
    wheelparticlesMinimized = true;
}

void CarPositionerScript::SetWheelParticlesMax() {
    if (!wheelparticlesMinimized) return;
    for (const auto& ps : wheelParticles) {
        if (!ps) continue;
        ps->emission.rateOverTime = MinMaxCurve(30.0f);
        ps->main.startSpeed = MinMaxCurve(6.0f, 12.0f);
    }
    wheelparticlesMinimized = false;
}

void CarPositionerScript::Deserialize(SceneFields& f) {
    f.Read("minTarget", minTarget);
    f.Read("maxTarget", maxTarget);
    f.Read("goBackSpeed", goBackSpeed);
    f.Read("goForwardSpeed", goForwardSpeed);
    // A value above zero delays the first fall to goMin after the car leaves idle.
    f.Read("cooldTime", cooldTime);
    f.Read("cooldTimeRef", cooldTimeRef);
    f.Read("rotators", rotators);
    f.Read("wheelsTurnSpeedSlow", wheelsTurnSpeedSlow);
    f.Read("wheelsTurnSpeedFast", wheelsTurnSpeedFast);
    f.Read("body", body);
    f.Read("bodyRotRef", bodyRotRef);
    f.Read("rotSpeedUp", rotSpeedUp);
    f.Read("rotSpeedDown", rotSpeedDown);
    f.Read("nitro", nitro);
    f.ReadMask("clickerArea", clickerArea);
    f.Read("wheelParticles", wheelParticles);
    f.Read("wheelparticlesMinimized", wheelparticlesMinimized);
    f.Read("distanceText", distanceText);
    f.Read("autoClickEnabled", autoClickEnabled);
    if (!minTarget) f.Fail("minTarget", "the car needs the near end of its run window");
    if (!maxTarget) f.Fail("maxTarget", "the car needs the far end of its run window");
}
