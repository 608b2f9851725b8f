#pragma once

namespace engine {
class ComponentRegistry;
}

// Makes the core's scene components ("QuorvaneCore") creatable from scene files.
void RegisterQuorvaneCoreComponents(engine::ComponentRegistry& registry);
