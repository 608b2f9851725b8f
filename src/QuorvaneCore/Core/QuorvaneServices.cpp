/*
 * Backs the static getters and setters with one set of slots kept inside a function. Each slot
 * owns a default, made together with the slot, and a provider that a setter may replace; a getter
 * chooses between the two at each call. A caller that keeps a returned pointer therefore goes on
 * using the old provider after a replacement.
 */
#include "QuorvaneCore/Core/QuorvaneServices.h"

#include <utility>

namespace {

class NoLtv final : public ILtvProvider {
public:
    float LifeTimeRevenue() const override { return 0.0f; }
};

class NoLevelEvents final : public ILevelEventSender {
public:
    void SendLevelEvents(const QuorvaneLevel&) override {}
};

// This machine has no store: the prompt is never shown, and the caller hears so.
class NoStoreReview final : public IStoreReview {
public:
    void RequestReview(std::function<void(bool shown)> onResult) override {
        // Answers before returning, so a caller must be ready for its handler to run inside this
        // call.
        if (onResult) onResult(false);
    }
};

class NoUserState final : public IUserStateProvider {
public:
    std::string GetUserStateJson() const override { return "{}"; }
};

class NoAudioReset final : public IAudioReset {
public:
    void ResetAudio() override {}
};

// Default has to derive from Interface and need no constructor arguments, since the slot makes one
// itself; Get is then non-null even after Set(nullptr).
template <typename Interface, typename Default>
class Slot {
public:
    std::shared_ptr<Interface> Get() const { return current_ ? current_ : fallback_; }
    void Set(std::shared_ptr<Interface> provider) { current_ = std::move(provider); }

private:
    std::shared_ptr<Interface> fallback_ = std::make_shared<Default>();
    std::shared_ptr<Interface> current_;
};

struct Slots {
    Slot<ILtvProvider, NoLtv> ltv;
    Slot<ILevelEventSender, NoLevelEvents> levelEvents;
    Slot<IStoreReview, NoStoreReview> storeReview;
    Slot<IUserStateProvider, NoUserState> userState;
    Slot<IAudioReset, NoAudioReset> audioReset;
};

// Built at the first call, so a setter used during another file's static initialisation still
// finds complete slots.
Slots& All() {
    static Slots slots;
    return slots;
}

}  // namespace

std::shared_ptr<ILtvProvider> QuorvaneServices::Ltv() { return All().ltv.Get(); }
void QuorvaneServices::SetLtv(std::shared_ptr<ILtvProvider> provider) { All().ltv.Set(std::move(provider)); }

std::shared_ptr<ILevelEventSender> QuorvaneServices::LevelEvents() { return All().levelEvents.Get(); }
void QuorvaneServices::SetLevelEvents(std::shared_ptr<ILevelEventSender> sender) {
    All().levelEvents.Set(std::move(sender));
}

std::shared_ptr<IStoreReview> QuorvaneServices::StoreReview() { return All().storeReview.Get(); }
void QuorvaneServices::SetStoreReview(std::shared_ptr<IStoreReview> review) {
    All().storeReview.Set(std::move(review));
}

std::shared_ptr<IUserStateProvider> QuorvaneServices::UserState() { return All().userState.Get(); }
void QuorvaneServices::SetUserState(std::shared_ptr<IUserStateProvider> provider) {
    All().userState.Set(std::move(provider));
}

std::shared_ptr<IAudioReset> QuorvaneServices::AudioReset() { return All().audioReset.Get(); }
void QuorvaneServices::SetAudioReset(std::shared_ptr<IAudioReset> reset) { All().audioReset.Set(std::move(reset)); }

// Assigning fresh slots replaces the default objects as well, not just the installed providers.
void QuorvaneServices::ResetForTests() { All() = Slots(); }
