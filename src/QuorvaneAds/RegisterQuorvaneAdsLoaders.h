#pragma once

// Adds the ad mediation's first-scene loaders to engine::FirstSceneLoaders. The game's
// boot calls this before it loads the first scene; calling it again changes nothing.
void RegisterQuorvaneAdsLoaders();
