#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneCore/Core/Interfaces/IAndroidObject.h"
#include "platform/RecordedCall.h"

namespace platform {

// An Android-side object as a test sees it: every method call is recorded (Calls()),
// text methods answer what was set for them (null otherwise), and SetFailure makes
// every call throw as a failing Java method would. Main thread only.
class AndroidObjectStandIn final : public IAndroidObject, public CallRecorder {
public:
    explicit AndroidObjectStandIn(std::string className) : className_(std::move(className)) {}

    const std::string& ClassName() const { return className_; }
    void SetStringResult(const std::string& method, std::optional<std::string> value) {
        stringResults_[method] = std::move(value);
    }

    void Call(const std::string& method, const std::vector<std::string>& args) override {
        Record(RecordedCall{method, args});
    }
    std::optional<std::string> CallString(const std::string& method, const std::vector<std::string>& args) override {
        Record(RecordedCall{method, args});
        const auto found = stringResults_.find(method);
        return found != stringResults_.end() ? found->second : std::nullopt;
    }

private:
    std::string className_;
    std::map<std::string, std::optional<std::string>> stringResults_;
};

}  // namespace platform
