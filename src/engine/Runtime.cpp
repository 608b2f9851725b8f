/*
 * Wires the engine's singletons to one Application: the constructor registers component types,
 * gives the event system a way to find the object under the pointer, and hooks the scene manager
 * into the frame phases and application events. The destructor undoes the parts that outlive this
 * object.
 */
#include "engine/Runtime.h"

#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/PhysicsComponents.h"
#include "engine/RegisterUIComponents.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

namespace engine {

void Runtime::RegisterEngineComponents() {
    auto& registry = ComponentRegistry::Instance();
    RegisterPhysicsComponents(registry);
    RegisterUIComponents(registry);
}

// Types are registered first because building a scene refuses a component type the registry cannot
// create. The hooks may capture scenes by reference after the constructor ends, since it refers to
// a static singleton.
Runtime::Runtime(Clock& clock) : app_(std::make_unique<Application>(clock)) {
    RegisterEngineComponents();
    auto& scenes = SceneManager::Instance();
    EventSystem::Instance().SetPicker([](Vector2 screen, Vector3* hitPoint) -> GameObject* {
        Camera* camera = Camera::main();
        if (camera == nullptr) return nullptr;
        RaycastHit hit;
        if (!Physics::Raycast(camera->ScreenPointToRay(screen), hit, camera->farClipPlane())) return nullptr;
        if (hitPoint != nullptr) *hitPoint = hit.point;
        return hit.gameObject;
    });
    // A queued scene load runs before input is polled, so pointer events of this frame meet the
    // new scene's objects.
    app_->AddHook(FramePhase::Input, [&scenes] {
        scenes.BeginFrame();
        Input::Update();
        EventSystem::Instance().Update();
    });
    // Scripts run before the simulation, so forces added in FixedUpdate act in the same step.
    app_->AddHook(FramePhase::FixedUpdate, [&scenes] {
        scenes.FixedStep();
        Physics::Simulate(static_cast<float>(Time::fixedDeltaTime()));
    });
    app_->AddHook(FramePhase::Update, [&scenes] { scenes.Update(); });
    app_->AddHook(FramePhase::LateUpdate, [&scenes] { scenes.LateUpdate(); });
    app_->AddHook(FramePhase::EndOfFrame, [&scenes] { scenes.EndOfFrame(); });
    app_->OnQuit.Add([&scenes] { scenes.ApplicationQuit(); });
    app_->OnFocus.Add([&scenes](bool hasFocus) { scenes.ApplicationFocus(hasFocus); });
    app_->OnPause.Add([&scenes](bool paused) { scenes.ApplicationPause(paused); });
}

// This body runs before app_ is destroyed, which gives the order needed here.
Runtime::~Runtime() {
    // Objects own routines of this Application's scheduler: they go first.
    SceneManager::Instance().ResetForTests();
    EventSystem::Instance().SetPicker(nullptr);
}

}  // namespace engine
