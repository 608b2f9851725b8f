/*
 * Counts presses while the car is under way and switches its own object off once the count passes
 * kTapsShown. From a count of 0, that is the sixth press.
 */
#include "Scripts/TapTapHand.h"

#include "Scripts/CarPositionerScript.h"
#include "engine/Input.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

void TapTapHand::ShowGraphics(bool shown) {
    // The starting -1 matches neither 0 nor 1, so the first call passes this check and sets the
    // graphics whatever state they were in.
    if (shown_ == (shown ? 1 : 0)) return;
    shown_ = shown ? 1 : 0;
    for (engine::Graphic* g : gameObject()->GetComponentsInChildren<engine::Graphic>(true)) g->SetEnabled(shown);
}

void TapTapHand::Start() { car_ = engine::SceneManager::Instance().FindObjectOfType<CarPositionerScript>(); }

void TapTapHand::Update() {
    // Without a car in the scene the hint behaves as a plain tap counter.
    const bool earning = !car_ || car_->carMoveState != CarPositionerScript::CarMoveState::idle;
    ShowGraphics(earning);
    if (!earning) return;
    if (engine::Input::GetMouseButtonDown(0)) ++tapCount;
    if (tapCount > kTapsShown) gameObject()->SetActive(false);
}

void TapTapHand::Deserialize(engine::SceneFields& f) { f.Read("tapCount", tapCount); }
