#pragma once

#include <string>

#include <fmt/format.h>

#include "engine/Console.h"
#include "platform/RecordedCall.h"

namespace platform {

// What the game itself asks of the social-network SDK: whether it is initialised, and
// app events with a value to sum. This machine has no such SDK: the stand-in records
// each event (Calls()) and writes it on the console. Initialised unless a test says
// otherwise. Main thread only.
class SocialAppEventsStandIn final : public CallRecorder {
public:
    bool IsInitialized() const { return initialized_; }
    void SetInitialized(bool initialized) { initialized_ = initialized; }
    void LogAppEvent(const std::string& name, double valueToSum) {
        Record(MakeCall("LogAppEvent", name, valueToSum));
        engine::Console::Log(fmt::format("social app event {} {}", name, valueToSum));
    }

private:
    bool initialized_ = true;
};

// The one the game talks to, for the whole process.
inline SocialAppEventsStandIn& SocialAppEvents() {
    static SocialAppEventsStandIn events;
    return events;
}

}  // namespace platform
