#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneSocial/Social/QuorvaneEnvironment.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Object.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scheduler.h"
#include "support/FakeSocialBackend.h"
#include "support/SdkState.h"

namespace socialtest {

// Loopback I/O gets this much real time before a test gives up on it.
inline constexpr double kIoLimit = 10.0;

// A social test's world: a virtual-clock Application, an SDK core on an active object
// (the host of every request routine), the fake backend installed for Production and an
// empty memory-only store of preferences.
class SocialTest : public ::testing::Test {
protected:
    SocialTest() {
        engine::PlayerPrefs::Close();
        QuorvaneCore::Instance = core;
        backend.Install(QuorvaneSocial::QuorvaneEnvironment::Production);
    }
    ~SocialTest() override {
        QuorvaneCore::Instance = nullptr;
        engine::PlayerPrefs::Close();
    }

    // Starts a request routine on the core and pumps frames, without moving the virtual
    // clock, until it ends; false when it did not end within kIoLimit.
    bool Run(engine::Routine routine, const generic_network::ErrorCallback& onError = {}) {
        const engine::RoutineHandle handle = generic_network::StartOnCore(std::move(routine), onError);
        return app.PumpUntil([&] { return !engine::IsRoutineRunning(handle); }, kIoLimit);
    }
    bool PumpUntil(const std::function<bool()>& condition) { return app.PumpUntil(condition, kIoLimit); }

    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app{clock};
    testsupport::FakeSocialBackend backend;
    std::shared_ptr<engine::GameObject> holder = std::make_shared<engine::GameObject>("QuorvaneSDK");
    QuorvaneCore* core = holder->AddComponent<QuorvaneCore>();
};

}  // namespace socialtest
