/*
 * Binds component types to their scene-file names in the caller's registry.
 */
#include "engine/PhysicsComponents.h"

#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Rigidbody.h"

namespace engine {

void RegisterPhysicsComponents(ComponentRegistry& registry) {
    // Scene files refer to these strings, so renaming a class must leave them unchanged.
    registry.Register<BoxCollider>("BoxCollider");
    registry.Register<Rigidbody>("Rigidbody");
    registry.Register<Camera>("Camera");
}

}  // namespace engine
