/*
 * Adds up play time to send an attribution event per milestone, and counts shown ads to log app
 * events at chosen counts. Start loads the stored time and subscribes to two ad events, OnDestroy
 * removes both handlers, and OnApplicationQuit stores the new total.
 */
#include "Scripts/FacebookSendEvnt.h"

#include <exception>
#include <initializer_list>
#include <string>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "engine/Console.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"
#include "platform/SocialAppEvents.h"

using engine::PlayerPrefs;

void FacebookSendEvnt::Start() {
    previousTime = PlayerPrefs::GetFloat("totalTimeSpent", 0);
    ads_ = GameAds::Get();
    // The handlers test a Ref instead of using a bare this, so a late call finds out that the
    // component is gone.
    const engine::Ref<FacebookSendEvnt> self(this);
    rewardedToken_ = ads_->AddHandler(GameAdsEvent::RewardedShown, [self] {
        if (self) self->RewardedWatched();
    });
    interstitialToken_ = ads_->AddHandler(GameAdsEvent::InterstitialShown, [self] {
        if (self) self->InterWhatced();
    });
}

void FacebookSendEvnt::OnDestroy() {
    if (ads_) {
        // A token of 0 means that no handler was added.
        if (rewardedToken_ != 0) ads_->RemoveHandler(GameAdsEvent::RewardedShown, rewardedToken_);
        if (interstitialToken_ != 0) ads_->RemoveHandler(GameAdsEvent::InterstitialShown, interstitialToken_);
    }
    rewardedToken_ = interstitialToken_ = 0;
    ads_.reset();
}

// The order must match kMilestoneSeconds and kTokenKeys, and the index must be below 5, as nothing
// checks it here.
bool* FacebookSendEvnt::Flag(std::size_t milestone) {
    bool* flags[] = {&lvl10s, &lvl20s, &lvl30s, &lvl40s, &lvl50s};
    return flags[milestone];
}

void FacebookSendEvnt::Update() {
    sessionTime += engine::Time::unscaledDeltaTime();
    const double total = previousTime + sessionTime;
    // With 400 stored seconds the first pass handles 150 and 300 together; 450 follows once this
    // run exceeds 50 seconds.
    for (std::size_t i = 0; i < kMilestoneSeconds.size(); ++i) {
        bool* sent = Flag(i);
        if (*sent || total <= kMilestoneSeconds[i]) continue;
        *sent = true;
        // The flag is already set, so an empty token or an absent adapter still uses up the
        // milestone for this run.
        const std::string token = QuorvaneSettings::Get(kTokenKeys[i], "");
        if (!token.empty()) SendAttribution(token);
    }
}

void FacebookSendEvnt::SendAttribution(const std::string& token) {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr || !core->AdjustQuorvaneAdapter) return;
    try {
        core->AdjustQuorvaneAdapter->TrackAdjustEvent(token);
    } catch (const std::exception& e) {
        engine::Console::Error(std::string("FacebookSendEvnt: the play-time event failed: ") + e.what());
    }
}

void FacebookSendEvnt::OnApplicationQuit() {
    if (quitSaved_) return;
    quitSaved_ = true;
    // previousTime already holds the earlier runs, so the sum replaces the stored value.
    PlayerPrefs::SetFloat("totalTimeSpent", static_cast<float>(previousTime + sessionTime));
}

namespace {

// The count is stored before the network is checked, so ads seen while it is not ready still
// count, but a reporting point passed then is not logged later. With {3, 5, 7, 10} the third ad is
// logged and the fourth is not.
void CountAndReport(const char* key, const char* appEvent, std::initializer_list<int> reported) {
    const int count = PlayerPrefs::GetInt(key, 0) + 1;
    PlayerPrefs::SetInt(key, count);
    platform::SocialAppEventsStandIn& social = platform::SocialAppEvents();
    if (!social.IsInitialized()) return;
    for (int n : reported) {
        if (n != count) continue;
        try {
            social.LogAppEvent(appEvent, count);
        } catch (const std::exception& e) {
            engine::Console::Error(std::string("FacebookSendEvnt: the app event failed: ") + e.what());
        }
    }
}

}  // namespace

void FacebookSendEvnt::RewardedWatched() { CountAndReport("rewardedWatched", "rewardedWatched", {1, 2, 3, 4}); }

// The stored key and the event name differ here; changing the key would restart the count.
void FacebookSendEvnt::InterWhatced() { CountAndReport("InterWatched", "intersititialWatched", {3, 5, 7, 10}); }
