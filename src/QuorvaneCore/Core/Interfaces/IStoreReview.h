#pragma once

#include <functional>

// The store's in-app review prompt.
class IStoreReview {
public:
    virtual ~IStoreReview() = default;
    // onResult(shown) runs exactly once, on the main thread.
    virtual void RequestReview(std::function<void(bool shown)> onResult) = 0;
};
