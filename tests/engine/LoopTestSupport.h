#pragma once

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Console.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace looptest {

// Collects console lines for the life of the object.
class LogCapture {
public:
    LogCapture() {
        previous_ = engine::Console::SetSink([this](engine::LogType type, std::string_view text) {
            std::lock_guard lock(mutex_);
            (type == engine::LogType::Error ? errors_ : type == engine::LogType::Warning ? warnings_ : logs_)
                .emplace_back(text);
        });
    }
    ~LogCapture() { engine::Console::SetSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::vector<std::string> Warnings() const {
        std::lock_guard lock(mutex_);
        return warnings_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> errors_, warnings_, logs_;
    engine::Console::Sink previous_;
};

// Sets a flag when destroyed: put one in a coroutine body to see its frame go.
struct DestroyFlag {
    bool* destroyed;
    ~DestroyFlag() { *destroyed = true; }
};

}  // namespace looptest
