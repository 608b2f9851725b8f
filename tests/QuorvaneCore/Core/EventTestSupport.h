#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Interfaces/IQueueSender.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

namespace coretest {

// The SDK as the facade sees it in a test: a main loop on a virtual clock, empty stored
// preferences, a captured console and a core object (not in a scene, so it never
// woke: its queue is in memory).
struct SdkFixture {
    SdkFixture() { engine::PlayerPrefs::DeleteAll(); }
    ~SdkFixture() { engine::PlayerPrefs::DeleteAll(); }

    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app{clock};
    testsupport::ConsoleCapture console;
};

struct CoreFixture : SdkFixture {
    testsupport::ScopedCore scopedCore;
    QuorvaneCore& core() { return scopedCore.core(); }
};

// What the core has queued so far: the paths and the bodies as JSON, oldest first.
inline std::vector<std::pair<std::string, nlohmann::json>> Queued(QuorvaneCore& core) {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const QuorvaneRequest& request : core.RequestQueue().Pending()) {
        out.emplace_back(request.url, nlohmann::json::parse(request.data));
    }
    return out;
}

inline std::vector<std::string> QueuedTypes(QuorvaneCore& core) {
    std::vector<std::string> types;
    for (const auto& [path, body] : Queued(core)) types.push_back(body.value("type", std::string("<none>")));
    return types;
}

// A sender that answers from a script of statuses (200 once the script runs out),
// either at once or when the test says so.
class FakeSender final : public IQueueSender {
public:
    struct Sent {
        std::string url;
        std::string body;
        double atUnscaledTime;
    };

    std::deque<int> script;
    bool holdAnswers = false;
    std::vector<Sent> sent;
    std::vector<Done> held;

    void Send(const std::string& url, const std::string& body, Done done) override;

    // Answers the oldest held send.
    void Answer(int statusCode) {
        Done done = std::move(held.front());
        held.erase(held.begin());
        done(statusCode);
    }
};

}  // namespace coretest
