#pragma once

#include <functional>
#include <memory>

#include "QuorvaneCore/Core/Interfaces/IAndroidObject.h"
#include "QuorvaneCore/Core/Interfaces/IReviewManager.h"
#include "QuorvaneCore/Core/Interfaces/IStoreReview.h"

// The store's in-app review flow, one at a time (log tag "RATE-US").
//
// The review library may finish its steps on a thread of its own. A request made on
// the main thread therefore remembers the main loop's queue: every step after the
// first is handled there (the logger and the callers are main-thread only), and the
// result is posted to it, so onResult runs on the main thread in a later frame. A
// request made with no main loop running handles everything where the library
// finishes. Either way onResult runs exactly once, however often the library reports,
// except when the main loop that made the request is gone by then: the result is
// dropped rather than run on a dead loop. A second request while one runs is answered
// false at once.
class QuorvaneStoreReview {
public:
    using ManagerFactory =
        std::function<std::shared_ptr<IReviewManager>(const std::shared_ptr<IAndroidObject>& activity)>;

    // Creates the review library for each request, with the current activity. Without
    // one (this machine has no store) every request finishes with false.
    static void SetReviewManagerFactory(ManagerFactory factory);

    static void RequestReview(std::function<void(bool shown)> onResult);

    static bool IsRequestRunning();

    // The flow as the analytics facade's review prompt (QuorvaneServices::SetStoreReview).
    static std::shared_ptr<IStoreReview> AsStoreReview();

    // Test only: no factory and no running flow; a flow still under way is forgotten.
    static void ResetForTests();
};
