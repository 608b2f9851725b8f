#pragma once

#include <string>

// The SDK's user-state JSON that every analytics event carries.
class IUserStateProvider {
public:
    virtual ~IUserStateProvider() = default;
    virtual std::string GetUserStateJson() const = 0;
};
