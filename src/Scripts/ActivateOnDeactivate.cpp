#include "Scripts/ActivateOnDeactivate.h"

#include "engine/SceneFields.h"

void ActivateOnDeactivate::OnDisable() {
    // Only hiding counts. Disabling the component alone, and destroying the object (a
    // scene unloading, which must not wake what goes with it), leave the object active.
    engine::GameObject* self = gameObject();
    if (self == nullptr || self->activeInHierarchy()) return;
    if (!obj || obj->IsPendingDestroy()) return;
    obj->SetActive(true);
}

void ActivateOnDeactivate::Deserialize(engine::SceneFields& f) { f.Read("obj", obj); }
