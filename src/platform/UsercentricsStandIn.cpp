/*
 * Keeps one initialisation with its three callbacks until CompleteInitialization runs them, and
 * answers consent questions from preset values. InitializeUc stores the callbacks and, unless
 * deferral is on, completes them within the same call. The adapter methods go through Record
 * first, so a set failure throws before an answer or a state change.
 */
#include "platform/UsercentricsStandIn.h"

#include <utility>

namespace platform {

bool UsercentricsStandIn::CompleteInitialization() {
    if (!pending_.waiting) return false;
    // Taken out first: a callback may initialise again.
    Pending run = std::move(pending_);
    // Moving copies the bool, so waiting would still be true here and a second call would count as
    // a completion.
    pending_ = Pending{};
    // Set before the callbacks, so one that asks GetIsUcInitialized gets true.
    initialized_ = true;
    if (run.onInitialize) run.onInitialize();
    if (run.onAdjustTrackingSet) run.onAdjustTrackingSet();
    if (run.onLoadGame) run.onLoadGame();
    return true;
}

void UsercentricsStandIn::InitializeUc(bool isUcEnabled, bool isEea, bool isUcForced, bool isAutoDeny,
                                       bool shouldInitWithDelay, std::function<void()> onInitialize,
                                       std::function<void()> onAdjustTrackingSet, std::function<void()> onLoadGame) {
    Record(MakeCall("InitializeUc", isUcEnabled, isEea, isUcForced, isAutoDeny, shouldInitWithDelay));
    // Replaces an initialisation still held, whose callbacks then never run.
    pending_ = Pending{std::move(onInitialize), std::move(onAdjustTrackingSet), std::move(onLoadGame), true};
    if (!deferInitialization_) CompleteInitialization();
}

void UsercentricsStandIn::ShowSecondLayer() { Record(MakeCall("ShowSecondLayer")); }

bool UsercentricsStandIn::DidCrashlyticsConsentSet() {
    Record(MakeCall("DidCrashlyticsConsentSet"));
    return crashlytics_.isSet;
}

bool UsercentricsStandIn::DidAnalyticsConsentSet() {
    Record(MakeCall("DidAnalyticsConsentSet"));
    return analytics_.isSet;
}

bool UsercentricsStandIn::DidAdjustConsentSet() {
    Record(MakeCall("DidAdjustConsentSet"));
    return adjust_.isSet;
}

bool UsercentricsStandIn::GetCrashlyticsConsentStatus() {
    Record(MakeCall("GetCrashlyticsConsentStatus"));
    return crashlytics_.granted;
}

bool UsercentricsStandIn::GetAnalyticsConsentStatus() {
    Record(MakeCall("GetAnalyticsConsentStatus"));
    return analytics_.granted;
}

bool UsercentricsStandIn::GetAdjustConsentStatus() {
    Record(MakeCall("GetAdjustConsentStatus"));
    return adjust_.granted;
}

bool UsercentricsStandIn::GetIsUcInitialized() {
    Record(MakeCall("GetIsUcInitialized"));
    return initialized_;
}

}  // namespace platform
