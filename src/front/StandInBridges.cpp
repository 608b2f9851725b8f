/*
 * Hands the simulated third-party SDK bridges to QuorvaneCore. Register only queues
 * FirstSceneLoading; GameSession::Boot runs it through FirstSceneLoaders::RunAll once the first
 * scene is loaded, so Register has to come before that call.
 */
#include "front/StandInBridges.h"

#include <memory>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "engine/Console.h"
#include "engine/FirstSceneLoaders.h"
#include "platform/AdjustStandIn.h"
#include "platform/FacebookStandIn.h"
#include "platform/FirebaseStandIn.h"
#include "platform/UsercentricsStandIn.h"
#include "platform/VornaPublishingStandIn.h"

namespace front {

void StandInBridges::Register() { engine::FirstSceneLoaders::Add("StandInBridges", &StandInBridges::FirstSceneLoading); }

void StandInBridges::FirstSceneLoading() {
    QuorvaneCore* core = QuorvaneCore::Instance;
    // The core comes from the first scene, so a build without one logs a warning and goes on
    // booting with no bridges.
    if (core == nullptr) {
        engine::Console::Warning("The stand-in bridges were not registered: the first scene holds no QuorvaneCore");
        return;
    }
    core->AddAdapters(std::make_shared<platform::AdjustStandIn>());
    core->AddAdapters(std::make_shared<platform::FacebookStandIn>());
    core->AddAdapters(std::make_shared<platform::FirebaseStandIn>());
    core->AddAdapters(std::make_shared<platform::UsercentricsStandIn>());
    core->AddAdapters(std::make_shared<platform::VornaPublishingStandIn>());
}

}  // namespace front
