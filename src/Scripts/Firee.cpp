#include "Scripts/Firee.h"

#include "Scripts/CarPositionerScript.h"
#include "Scripts/TrackReach.h"
#include "engine/Collider.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

void Firee::Awake() {
    // Taken at wake, not start: contacts of the first physics step come before any start.
    scale = transform()->localScale().x;
    cps = engine::SceneManager::Instance().FindObjectOfType<CarPositionerScript>();
}

void Firee::OnTriggerEnter(engine::Collider* other) {
    if (other == nullptr || other->gameObject() == nullptr) return;
    // One shrink at a time: a second touch must not make it go out faster.
    if (other->gameObject()->CompareTag("FireTrigger") && !shrinking_) {
        shrinking_ = true;
        StartCoroutine(Shrink());
    }
    StartCoroutine(HideWhenBehindCar());
}

engine::Routine Firee::Shrink() {
    while (true) {
        co_await engine::EndOfFrame{};
        scale -= kShrinkPerSecond * static_cast<float>(engine::Time::deltaTime());
        if (scale <= 0) {
            scale = 0;
            transform()->SetLocalScale(engine::Vector3::zero());
            shrinking_ = false;
            gameObject()->SetActive(false);
            co_return;
        }
        transform()->SetLocalScale({scale, scale, scale});
    }
}

engine::Routine Firee::HideWhenBehindCar() {
    co_await engine::NextFrame{};
    if (cps && NotBeyondCar(*transform(), *cps)) gameObject()->SetActive(false);
}
