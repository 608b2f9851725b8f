#include "Scripts/TapTapHand.h"

#include "engine/Input.h"
#include "engine/SceneFields.h"

void TapTapHand::Update() {
    if (engine::Input::GetMouseButtonDown(0)) ++tapCount;
    if (tapCount > kTapsShown) gameObject()->SetActive(false);
}

void TapTapHand::Deserialize(engine::SceneFields& f) { f.Read("tapCount", tapCount); }
