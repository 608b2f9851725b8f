#include "Scripts/Question.h"

#include "Scripts/CarPositionerScript.h"
#include "engine/Collider.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void Question::Awake() { cps = engine::SceneManager::Instance().FindObjectOfType<CarPositionerScript>(); }

void Question::OpenCanvas() {
    if (cps) cps->carMoveState = CarPositionerScript::CarMoveState::stop;
    if (auto* collider = GetComponent<engine::Collider>()) collider->SetEnabled(false);
    if (canvas) canvas->SetActive(true);
}

void Question::OnDisable() {
    if (cps) cps->carMoveState = CarPositionerScript::CarMoveState::goMin;
}

void Question::Deserialize(engine::SceneFields& f) { f.Read("canvas", canvas); }
