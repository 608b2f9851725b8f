/*
 * Lets a test drive the simulated ad network frame by frame and read back what it reported. The
 * fixture subscribes a Heard to the network before the test body runs; a test then scripts ad
 * units, advances the engine and compares the recorded texts. Callbacks may come from several
 * threads, so the record is guarded by a mutex. The listeners point into the Heard, so the network
 * has to be gone before the Heard is.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/MediationStandIn.h"

namespace adtest {

// What a host of the simulated network hears: one text per callback, in arrival order, with the thread it came on.
struct Heard {
    struct Callback {
        std::string what;
        bool onMainThread;
    };

    void Listen(platform::IMediationSdk& sdk) {
        // The thread that calls Listen counts as the main one, so call it from the thread that
        // runs the engine.
        const std::thread::id main = std::this_thread::get_id();
        // Each listener below holds a copy of this lambda, and with it a raw pointer to this
        // Heard, which must stay in place while the network can still call.
        auto note = [this, main](std::string what) {
            std::lock_guard lock(mutex);
            callbacks.push_back({std::move(what), std::this_thread::get_id() == main});
        };
        sdk.OnSdkInitializedEvent.Add([note](const platform::MediationSdkConfiguration&) { note("initialized"); });
        struct Format {
            const char* name;
            platform::FullscreenAdEvents& events;
        };
        for (Format format : {Format{"interstitial", sdk.Interstitial}, Format{"rewarded", sdk.Rewarded}}) {
            // Copied into a string that the listeners capture by value, since they outlive this
            // loop.
            const std::string name = format.name;
            auto& e = format.events;
            e.OnAdLoadedEvent.Add([=](const std::string& unit, const platform::MediationAdInfo& ad) {
                note(name + " loaded " + unit + " " + ad.networkName);
            });
            e.OnAdLoadFailedEvent.Add([=](const std::string& unit, const platform::MediationErrorInfo& error) {
                note(name + " load failed " + unit + " " + error.CodeName());
            });
            e.OnAdDisplayedEvent.Add([=](const std::string& unit, const platform::MediationAdInfo&) {
                note(name + " displayed " + unit);
            });
            e.OnAdDisplayFailedEvent.Add([=](const std::string& unit, const platform::MediationErrorInfo& error,
                                             const platform::MediationAdInfo&) {
                note(name + " display failed " + unit + " " + error.CodeName());
            });
            e.OnAdHiddenEvent.Add(
                [=](const std::string& unit, const platform::MediationAdInfo&) { note(name + " hidden " + unit); });
            e.OnAdClickedEvent.Add(
                [=](const std::string& unit, const platform::MediationAdInfo&) { note(name + " clicked " + unit); });
            e.OnAdRevenuePaidEvent.Add([=](const std::string& unit, const platform::MediationAdInfo& ad) {
                // std::to_string writes a floating-point value with six decimals, so 0.02 is heard
                // as 0.020000.
                note(name + " revenue " + unit + " " + std::to_string(ad.revenue));
            });
        }
        // Only the rewarded format gets a reward listener; its text ends with the label and the
        // amount.
        sdk.Rewarded.OnAdReceivedRewardEvent.Add(
            [note](const std::string& unit, const platform::MediationReward& reward, const platform::MediationAdInfo&) {
                note("rewarded reward " + unit + " " + reward.label + " " + std::to_string(reward.amount));
            });
        auto& b = sdk.Banner;
        b.OnAdLoadedEvent.Add([note](const std::string& unit, const platform::MediationAdInfo&) {
            note("banner loaded " + unit);
        });
        b.OnAdLoadFailedEvent.Add([note](const std::string& unit, const platform::MediationErrorInfo& error) {
            note("banner load failed " + unit + " " + error.CodeName());
        });
        // These four events share one callback signature, so one loop covers them. The revenue
        // text names just the unit here, without the amount that the fullscreen formats add.
        for (auto [event, what] : {std::pair{&b.OnAdClickedEvent, "banner clicked "},
                                   std::pair{&b.OnAdExpandedEvent, "banner expanded "},
                                   std::pair{&b.OnAdCollapsedEvent, "banner collapsed "},
                                   std::pair{&b.OnAdRevenuePaidEvent, "banner revenue "}}) {
            event->Add([note, what = std::string(what)](const std::string& unit, const platform::MediationAdInfo&) {
                note(what + unit);
            });
        }
    }

    // Returns a copy made under the lock, so a test can compare it while further callbacks arrive.
    std::vector<std::string> What() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const Callback& c : callbacks) out.push_back(c.what);
        return out;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return callbacks.size();
    }

    // Guards callbacks; a test that reads the list directly, for instance for onMainThread, has to
    // take it too.
    std::mutex mutex;
    std::vector<Callback> callbacks;
};

// A running engine on a virtual clock with a fresh simulated network whose callbacks are heard.
struct AdNetworkFixture : ::testing::Test {
    // The members are already built when this body runs, so the shared input and event state is
    // cleared after the runtime starts and before the first frame.
    AdNetworkFixture() {
        engine::Input::ResetForTests();
        engine::EventSystem::Instance().ResetForTests();
        heard.Listen(*sdk);
    }
    ~AdNetworkFixture() override {
        // Members die in reverse order, which would destroy heard before sdk. Dropping the network
        // here first means that nothing can call into a dead Heard, and that the runtime and clock
        // are still alive while it shuts down.
        sdk.reset();
        engine::EventSystem::Instance().ResetForTests();
        engine::Input::ResetForTests();
    }

    void Frames(int count = 1) { runtime.app().RunFrames(count); }
    void Run(double seconds) { runtime.app().RunFor(seconds); }
    double Now() const { return clock.RealtimeSinceStartup(); }

    // A unit that fills at once unless its script says otherwise.
    void Unit(const std::string& id, platform::AdUnitScript script = {}) { sdk->SetUnit(id, std::move(script)); }

    // Declared before the runtime, which is constructed from it, and therefore destroyed after it.
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    std::unique_ptr<platform::MediationStandIn> sdk = std::make_unique<platform::MediationStandIn>();
    Heard heard;
};

}  // namespace adtest
