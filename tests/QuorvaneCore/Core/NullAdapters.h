/*
 * Stands in for the SDK's outside services in tests where a bridge has to exist but its effects
 * don't matter. Calls that report something discard their arguments, and queries answer at once
 * with an empty string or false. Callbacks handed in are dropped without being run, so a flow that
 * waits for one stays waiting unless a derived bridge overrides that method. The one piece of
 * state is a call counter in the help adapter. Every method is marked override, so a changed
 * signature in an interface stops the build here instead of leaving a method that is no longer
 * called.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Interfaces/IAdjustQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IFacebookQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IFirebaseQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IHelpShiftQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IKelvurAdsQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/ILiveOpsQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IPushQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdsAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IUsercentricsQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IVornaPublishingQuorvaneAdapter.h"

// Do-nothing halves of every adapter kind, to be combined into bridges of several kinds
// (struct Both : NullFacebook, NullAds {}): the kinds share IQuorvaneAdapter virtually.
namespace coretest {

// Holds no data, so a combined bridge gains only the interface from it. A test that cares about
// one call derives from this and overrides just that method, leaving the rest silent.
struct NullFacebook : IFacebookQuorvaneAdapter {
    void ActivateFacebook(const std::string&, const std::string&) override {}
    void AllowDataTracking() override {}
    void LogAdImpression(float, const std::string&) override {}
    void LogPurchase(float, const std::string&) override {}
};

struct NullAdjust : IAdjustQuorvaneAdapter {
    // The callback is ignored, so the id it would deliver never arrives through this adapter.
    // GetAdid below behaves the same way.
    void InitAdjust(const std::string&, bool, std::function<void(const std::string&)>, bool) override {}
    void TrackAdjustEvent(const std::string&) override {}
    void TrackPurchaseRevenue(const std::string&, double, const std::string&) override {}
    // Both overloads are overridden together. Overriding just one would hide the other by name for
    // calls made on this type directly.
    void SetTrackThirdPartySharing(bool, bool, bool) override {}
    void SetTrackThirdPartySharing(bool) override {}
    void SetTrackThirdPartySharingForCcpa(bool) override {}
    // The two source names are empty, which is harmless here because TrackAdRevenue ignores its
    // arguments.
    std::string AltMediationRevenueSource() const override { return ""; }
    std::string KelvurAdsRevenueSource() const override { return ""; }
    void TrackAdRevenue(const std::string&, double, const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&, const std::string&, const ExtraParameters&) override {}
    void GetAdid(std::function<void(const std::string&)>) override {}
    void AddSessionCallbackParameter(const std::string&, const std::string&) override {}
};

struct NullKelvurAds : IKelvurAdsQuorvaneAdapter {
    void LogLtv(float, bool) override {}
    void LogIapLtv(float) override {}
};

// This type and NullPush override nothing, so any behaviour they have is what their interfaces
// define. They exist so that these kinds can be combined by the same naming scheme as the others.
struct NullLiveOps : ILiveOpsQuorvaneAdapter {};
struct NullPush : IPushQuorvaneAdapter {};

struct NullUsercentrics : IUsercentricsQuorvaneAdapter {
    // None of the three callbacks runs, neither during the call nor later, and GetIsUcInitialized
    // stays false afterwards. Code that continues from one of them stops at this point.
    void InitializeUc(bool, bool, bool, bool, bool, std::function<void()>, std::function<void()>,
                      std::function<void()>) override {}
    void ShowSecondLayer() override {}
    // The Did and Get queries all answer false, so for each of the three services consent appears
    // neither set nor given.
    bool DidCrashlyticsConsentSet() override { return false; }
    bool DidAnalyticsConsentSet() override { return false; }
    bool DidAdjustConsentSet() override { return false; }
    bool GetCrashlyticsConsentStatus() override { return false; }
    bool GetAnalyticsConsentStatus() override { return false; }
    bool GetAdjustConsentStatus() override { return false; }
    bool GetIsUcInitialized() override { return false; }
};

// Unlike its neighbours this one records something, so a test can tell that a call reached the
// adapter.
struct NullHelpShift : IHelpShiftQuorvaneAdapter {
    // Starts at 0 for each object and grows by one per ShowFAQs call; nothing here resets it. Two
    // calls leave it at 2.
    int faqShown = 0;
    void ShowFAQs() override { ++faqShown; }
};

struct NullVornaPublishing : IVornaPublishingQuorvaneAdapter {
    // Both ids are empty strings, so a caller that tests for emptiness sees no id.
    std::string VornaGameId() const override { return ""; }
    std::string KelvurUserId() const override { return ""; }
    void Init() override {}
    void LogAdjustInitializedEvent() override {}
    void LogShowTosEvent() override {}
    void LogAcceptTosEvent() override {}
    void LogPurchaseEvent() override {}
    void LogAdLoadEvent(const std::string&) override {}
    void LogAdLoadedEvent(const std::string&, const std::string&, std::int64_t) override {}
    void LogAdLoadedDetailsEvent(const std::string&, const std::string&, const std::string&, QJAdFormat,
                                 double) override {}
    void LogAdLoadFailedEvent(const std::string&, std::int64_t, int, const std::string&) override {}
    void LogAdClickEvent(const std::string&, const std::string&, std::int64_t) override {}
    void LogAdFailedEvent(const std::string&, const std::string&, std::int64_t, int, const std::string&) override {}
    void LogAdImpressionEvent(const std::string&, const std::string&, QJAdFormat, const std::string&,
                              const std::string&, double, const std::string&) override {}
    void LogGameEconomyEvent(const std::string&, const std::string&, std::int64_t, std::int64_t,
                             std::int64_t) override {}
};

struct NullFirebase : IFirebaseQuorvaneAdapter {
    // The completion callback is dropped and IsAvailable stays false, even after this call. The
    // instance id callback below is dropped too, so no id is ever delivered.
    void InitializeFirebase(std::function<void()>) override {}
    bool IsAvailable() const override { return false; }
    void SetAnalyticsCollectionEnabled(bool) override {}
    void GetAnalyticsInstanceId(std::function<void(const std::string&)>) override {}
    void LogEvent(const std::string&, const std::vector<AnalyticsParameter>&) override {}
    void SetAnalyticsConsent(bool) override {}
    void SetConsentForCcpa(bool) override {}
    void SetCrashlyticsUserId(const std::string&) override {}
    void SetCrashlyticsCollectionEnabled(bool) override {}
    void SetCustomKey(const std::string&, const std::string&) override {}
    void LogMessage(const std::string&) override {}
    // The exception is neither stored nor rethrown, so a test cannot observe through this adapter
    // that one was reported.
    void LogException(const std::exception&) override {}
};

struct NullAds : IQuorvaneAdsAdapter {
    void StartAdManager() override {}
    void TrackEvent(const std::string&, const std::map<std::string, std::string>&) override {}
};

}  // namespace coretest
