/*
 * Both effects are computed afresh from the car's local z rather than added up, so a car moving
 * back unwinds them.
 */
#include "Scripts/FakeRope.h"

#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void FakeRope::Start() {
    if (auto* clm = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>()) {
        car = clm->gameObject();
        cps = clm->GetComponent<CarPositionerScript>();
    }
}

void FakeRope::Update() {
    // With no CarLevelManager in the scene the effect stands still.
    if (!car) return;
    const float z = car->transform()->localPosition().z;
    // With rotateSens 90, a car at z 2 puts the roller at 180 degrees.
    if (roller) roller->transform()->SetLocalEulerAngles({rotateSens * z, 0, 0});
    if (rope) {
        if (auto* renderer = rope->GetComponent<engine::MeshRenderer>()) {
            renderer->SetTextureOffset("_MainTex", {0, z * tilingSens});
        }
    }
}

void FakeRope::Deserialize(engine::SceneFields& f) {
    f.Read("roller", roller);
    f.Read("rope", rope);
    f.Read("rotateSens", rotateSens);
    f.Read("tilingSens", tilingSens);
}
