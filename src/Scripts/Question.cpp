#include "Scripts/Question.h"

#include "Scripts/CarPositionerScript.h"
#include "Scripts/TrackReach.h"
#include "engine/Collider.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

using State = CarPositionerScript::CarMoveState;

void Question::Awake() { cps = engine::SceneManager::Instance().FindObjectOfType<CarPositionerScript>(); }

void Question::Start() { StartCoroutine(HideWhenBehindCar()); }

engine::Routine Question::HideWhenBehindCar() {
    // The car takes its place from its stored levels in its own start.
    co_await engine::NextFrame{};
    if (cps && NotBeyondCar(*transform(), *cps)) gameObject()->SetActive(false);
}

void Question::OpenCanvas() {
    if (cps) cps->carMoveState = State::stop;
    if (auto* collider = GetComponent<engine::Collider>()) collider->SetEnabled(false);
    if (canvas) canvas->SetActive(true);
}

void Question::NoThanks() { gameObject()->SetActive(false); }

void Question::OnDisable() {
    // Only a car this pickup stopped is sent on. A pickup hidden at start because it
    // lies behind the car must leave an idle car idle: set off without a nitro it
    // would start earning the income tick.
    if (cps && cps->carMoveState == State::stop) cps->carMoveState = State::goMin;
}

void Question::Deserialize(engine::SceneFields& f) { f.Read("canvas", canvas); }
