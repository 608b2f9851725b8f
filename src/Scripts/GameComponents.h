#pragma once

#include "engine/ComponentRegistry.h"

// Every scene-object class of the game, by the type name scene files use.
void RegisterGameComponents(engine::ComponentRegistry& registry);
