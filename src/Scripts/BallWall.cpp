#include "Scripts/BallWall.h"

#include <algorithm>

#include "Scripts/CarPositionerScript.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/TrackReach.h"
#include "engine/Collider.h"
#include "engine/MeshRenderer.h"
#include "engine/Rigidbody.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void BallWall::Start() {
    if (minpartCOunt == 0) minpartCOunt = kDefaultMinParts;
    cps = engine::SceneManager::Instance().FindObjectOfType<CarPositionerScript>();
    if (auto* mesh = GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(true);
    // Off its barrier, so passing the barrier (which hides it) leaves the falling parts.
    transform()->SetParent(nullptr, true);
    for (const auto& part : childs) {
        if (part) part->SetActive(false);
    }
    StartCoroutine(HideWhenBehindCar());
}

engine::Routine BallWall::HideWhenBehindCar() {
    // The car takes its place from its stored levels in its own start.
    co_await engine::NextFrame{};
    if (cps && NotBeyondCar(*transform(), *cps)) gameObject()->SetActive(false);
}

void BallWall::OnTriggerEnter(engine::Collider* other) {
    if (firstTouch || other == nullptr || other->gameObject() == nullptr) return;
    engine::GameObject* go = other->gameObject();
    if (!go->CompareTag("digger") && !go->CompareTag("bomb")) return;
    // The solid wall turns into its parts.
    for (const auto& part : childs) {
        if (part) part->SetActive(true);
    }
    firstTouch = true;
    if (auto* mesh = GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(false);
}

void BallWall::Detach(engine::GameObject* part) {
    if (detached || part == nullptr) return;
    Release(part);
    std::erase_if(childs, [part](const auto& c) { return c.get() == part; });
    if (obsController) obsController->Destroy();
    if (static_cast<int>(childs.size()) < minpartCOunt) {
        detached = true;
        DetachAll();
    }
}

void BallWall::DetachAll() {
    if (auto* own = GetComponent<engine::Collider>()) own->SetEnabled(false);
    for (const auto& part : childs) {
        if (part) Release(part.get());
    }
}

void BallWall::Release(engine::GameObject* part) {
    if (auto* body = part->GetComponent<engine::Rigidbody>()) body->SetConstraints(engine::RigidbodyConstraints::None);
    // The wall stays up (a root object) after its barrier is passed, so it can own the timer.
    engine::Ref<engine::GameObject> fallen(part);
    Invoke(
        [fallen] {
            if (fallen) fallen->SetActive(false);
        },
        kFallenPartSeconds);
}

void BallWall::Deserialize(engine::SceneFields& f) {
    f.Read("childs", childs);
    f.Read("level", level);
    f.Read("detached", detached);
    f.Read("firstTouch", firstTouch);
    f.Read("minpartCOunt", minpartCOunt);
    f.Read("obsController", obsController);
}
