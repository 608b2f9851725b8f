#pragma once

#include <optional>
#include <string>
#include <vector>

// An object on the Android side (the current activity, the SDK's controller), reached
// by method name the way the native bridge reaches Java objects. Header only, so that
// the platform's stand-ins can implement it. A call may throw when the method fails on
// the other side; the SDK's callers catch and log. Main thread only.
class IAndroidObject {
public:
    virtual ~IAndroidObject() = default;

    // A method that returns nothing.
    virtual void Call(const std::string& method, const std::vector<std::string>& args) = 0;
    // A method that returns a text; nullopt when it returned null.
    virtual std::optional<std::string> CallString(const std::string& method,
                                                  const std::vector<std::string>& args) = 0;
};
