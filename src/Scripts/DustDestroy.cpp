/*
 * Hides a dust particle system in one of two ways: a single check shortly after the start, if the
 * car is already further along z, or contact with an object tagged "dustdestroyer", which turns
 * the particles transparent first and hides them later.
 */
#include "Scripts/DustDestroy.h"

#include "Scripts/CarLevelManager.h"
#include "engine/Collider.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void DustDestroy::Start() {
    // Runs once, so a car that passes later does not hide the cloud this way.
    Invoke([this] { HideWhenPassed(); }, kCheckSeconds);
}

void DustDestroy::HideWhenPassed() {
    auto* car = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    if (car != nullptr && car->transform()->localPosition().z > transform()->localPosition().z) HideDust();
}

void DustDestroy::OnTriggerEnter(engine::Collider* other) {
    if (other == nullptr || other->gameObject() == nullptr || !other->gameObject()->CompareTag("dustdestroyer")) {
        return;
    }
    // Live particles are drawn in the start colour too, so the cloud clears at once.
    if (ps) ps->main.startColor = engine::Color{1, 1, 1, 0};
    Invoke([this] { HideDust(); }, kClearedSeconds);
    // Keeps a second contact from scheduling another hide.
    if (auto* own = GetComponent<engine::Collider>()) own->SetEnabled(false);
}

void DustDestroy::HideDust() {
    if (ps) ps->gameObject()->SetActive(false);
}

void DustDestroy::Deserialize(engine::SceneFields& f) {
    f.Read("ps", ps);
    if (!ps) f.Fail("ps", "a dust cloud needs its particle system");
}
