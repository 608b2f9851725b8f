#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace platform {

// One call that a recording stand-in received: the operation and its arguments written
// as texts, so that tests compare whole call lists in one expectation.
struct RecordedCall {
    std::string method;
    std::vector<std::string> args;

    bool operator==(const RecordedCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RecordedCall& call) {
    out << call.method << '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) out << (i == 0 ? "" : ", ") << call.args[i];
    return out << ')';
}

// How the stand-ins write an argument: texts as they are, bools as "true"/"false",
// numbers in their shortest form and enumerations as their number.
inline std::string ArgText(const std::string& value) { return value; }
inline std::string ArgText(const char* value) { return value; }
inline std::string ArgText(bool value) { return value ? "true" : "false"; }
template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
std::string ArgText(T value) {
    return fmt::format("{}", value);
}
template <typename T>
    requires std::is_enum_v<T>
std::string ArgText(T value) {
    return fmt::format("{}", static_cast<std::underlying_type_t<T>>(value));
}

template <typename... Args>
RecordedCall MakeCall(std::string method, const Args&... args) {
    return RecordedCall{std::move(method), {ArgText(args)...}};
}

// The recording half of a stand-in: the calls received in order, and a failure switch
// that makes every recorded operation throw instead, for the callers' fallbacks.
class CallRecorder {
public:
    // With a message every recorded operation throws std::runtime_error carrying it and
    // records nothing; nullopt returns to normal.
    void SetFailure(std::optional<std::string> message) { failure_ = std::move(message); }

    const std::vector<RecordedCall>& Calls() const { return calls_; }
    std::vector<RecordedCall> CallsOf(const std::string& method) const {
        std::vector<RecordedCall> out;
        for (const RecordedCall& call : calls_) {
            if (call.method == method) out.push_back(call);
        }
        return out;
    }
    // Forgets the calls; the behaviour switches stay.
    void ClearRecords() { calls_.clear(); }

protected:
    CallRecorder() = default;
    ~CallRecorder() = default;

    void Record(RecordedCall call) {
        if (failure_) throw std::runtime_error(*failure_);
        calls_.push_back(std::move(call));
    }

private:
    std::optional<std::string> failure_;
    std::vector<RecordedCall> calls_;
};

}  // namespace platform
