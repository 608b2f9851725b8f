#pragma once

#include "engine/ComponentRegistry.h"

namespace engine {

// Registers "BoxCollider", "Rigidbody" and "Camera" for scene files.
void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace engine
