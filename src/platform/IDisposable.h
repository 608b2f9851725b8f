#pragma once

namespace platform {

// Something that holds a resource its owner may release before it goes.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

}  // namespace platform
