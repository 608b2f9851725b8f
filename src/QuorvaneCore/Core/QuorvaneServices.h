#pragma once

#include <memory>

#include "QuorvaneCore/Core/Interfaces/IAudioReset.h"
#include "QuorvaneCore/Core/Interfaces/ILevelEventSender.h"
#include "QuorvaneCore/Core/Interfaces/ILtvProvider.h"
#include "QuorvaneCore/Core/Interfaces/IStoreReview.h"
#include "QuorvaneCore/Core/Interfaces/IUserStateProvider.h"

// The services the core reaches that other parts of the program provide. Each slot
// has a do-nothing default until its provider installs itself, so the core never
// checks for an empty one: no lifetime revenue (0), no level milestones, a review
// prompt that is never shown, the empty user state ("{}") and no audio reset.
// Installing nullptr puts the default back. The getters hand out a shared pointer
// so that a provider replaced during its own call stays alive until it returns.
// Main thread only.
class QuorvaneServices {
public:
    static std::shared_ptr<ILtvProvider> Ltv();
    static void SetLtv(std::shared_ptr<ILtvProvider> provider);

    static std::shared_ptr<ILevelEventSender> LevelEvents();
    static void SetLevelEvents(std::shared_ptr<ILevelEventSender> sender);

    static std::shared_ptr<IStoreReview> StoreReview();
    static void SetStoreReview(std::shared_ptr<IStoreReview> review);

    static std::shared_ptr<IUserStateProvider> UserState();
    static void SetUserState(std::shared_ptr<IUserStateProvider> provider);

    static std::shared_ptr<IAudioReset> AudioReset();
    static void SetAudioReset(std::shared_ptr<IAudioReset> reset);

    // Every slot back to its default.
    static void ResetForTests();
};
