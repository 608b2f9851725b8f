#pragma once

namespace front {

// This machine has none of the outside services the SDK core bridges to (attribution,
// social network, analytics and crash reporting, consent, publishing analytics), so
// the game registers the platform's recording stand-ins as its bridges: revenue
// logging, for one, stops without an attribution bridge.
class StandInBridges {
public:
    // Adds the first-scene loader that registers them (engine::FirstSceneLoaders);
    // calling it again changes nothing.
    static void Register();
    // The loader: registers one stand-in of each kind with the SDK core, or nothing
    // (with a warning) when the first scene held no core.
    static void FirstSceneLoading();
};

}  // namespace front
