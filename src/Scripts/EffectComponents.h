#pragma once

#include "engine/ComponentRegistry.h"

// The game's sound and scene-effect components, and the engine's sky and
// post-processing components they work on, by the type names scene files use.
void RegisterEffectComponents(engine::ComponentRegistry& registry);
