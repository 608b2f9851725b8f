#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorvaneCore/Core/Interfaces/IAndroidObject.h"

// One finished step of the store's review library, as its completion listener sees it.
struct ReviewTask {
    bool isSuccessful = false;
    // The failure's message; nullopt when the library gave none.
    std::optional<std::string> exceptionMessage;
    // What a successful request hands on to the launch. Only the library reads it.
    std::shared_ptr<const void> result;
};

// The store's in-app review library: first a request for review info, then the launch
// of the review screen with it. Each step reports through its listener, which may run
// inside the call, on a later frame or on a thread of the library's own, so callers
// must not assume which. A step may also throw instead of starting. Header only, so
// that the platform's stand-in can implement it.
class IReviewManager {
public:
    using OnComplete = std::function<void(const ReviewTask& task)>;

    virtual ~IReviewManager() = default;

    virtual void RequestReviewFlow(OnComplete onComplete) = 0;
    virtual void LaunchReviewFlow(const std::shared_ptr<IAndroidObject>& activity,
                                  std::shared_ptr<const void> reviewInfo, OnComplete onComplete) = 0;
};
