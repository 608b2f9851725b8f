/*
 * Plays the part of an ad mediation SDK from scripts instead of real networks. A request is
 * written to the call log, changes the unit's state and queues its callbacks on delivery_. Loads
 * take their outcome from the unit's script or from a seeded draw, and a ready unit can then take
 * the single full-screen slot, showing_. Two generation counters decide whether a queued task
 * still counts: one per unit for loads, expiry and retries, one for the ad on screen. Revenue can
 * also be raised on worker threads, which are joined before the object goes away.
 */
#include "platform/MediationStandIn.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/Application.h"
#include "engine/MainThreadQueue.h"
#include "platform/AdDisplayMetrics.h"
#include "platform/AdStandInView.h"

namespace platform {

namespace {

// Virtual time adds up in frame steps, so 3 s may read as 2.9999999.
constexpr double kTimeSlack = 1e-6;
// The virtual screen in dp. RefreshBannerView places banners on it and multiplies by the screen
// density only at the end.
constexpr float kScreenWidthDp = 360;
constexpr float kScreenHeightDp = 640;
constexpr float kBannerWidthDp = 320;
constexpr float kBannerHeightDp = 50;
// Time from the click on a banner to its collapse; the click itself and the expansion are queued
// with no delay.
constexpr double kBannerCollapseSeconds = 1;

std::string Lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The whole text has to be one finite number: "1.5" gives 1.5, while "1.5x", "abc" and "inf" give
// nothing.
std::optional<double> ParseDouble(const std::string& text) {
    // For an empty text strtod stops on the terminator, which the check below would take for a
    // complete parse with the value 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "#rrggbb" or "#aarrggbb".
std::optional<engine::Color> ParseHtmlColor(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
    }
    // Runs only after the digits have been checked, so std::stoi has nothing to throw on. "ff"
    // becomes 1 and "80" becomes 128 / 255, about 0.5.
    auto byte = [&](std::size_t at) { return static_cast<float>(std::stoi(text.substr(at, 2), nullptr, 16)) / 255.f; };
    if (text.size() == 7) return engine::Color{byte(1), byte(3), byte(5), 1};
    // In the long form alpha comes first: "#80ff0000" is red at about half opacity.
    return engine::Color{byte(3), byte(5), byte(7), byte(1)};
}

// Gives the text that goes into the recorded call. The last line throws std::bad_variant_access
// for an alternative not tested above it, so a new alternative of the variant needs its own
// branch.
std::string LocalExtraText(const MediationLocalExtra& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* response = std::get_if<HeaderBiddingResponse>(&value)) return response->ToString();
    return std::get<HeaderBiddingError>(value).ToString();
}

}  // namespace

// The eCPM is the price of a thousand impressions; Load divides it by 1000 to get the revenue of
// one ad. With an empty creativeId, Load makes up a numbered one.
AdLoadOutcome AdLoadOutcome::Fill(double ecpm, std::string network, double latencySeconds, std::string creativeId) {
    AdLoadOutcome outcome;
    outcome.kind = Kind::Fill;
    outcome.ecpm = ecpm;
    outcome.network = std::move(network);
    outcome.latencySeconds = latencySeconds;
    outcome.creativeId = std::move(creativeId);
    return outcome;
}

// The code and message set here are what the load-failed event later carries, also when Load turns
// a fill below the floor into a no-fill.
AdLoadOutcome AdLoadOutcome::NoFill(double latencySeconds) {
    AdLoadOutcome outcome;
    outcome.kind = Kind::NoFill;
    outcome.latencySeconds = latencySeconds;
    outcome.code = MediationErrorCode::NoFill;
    outcome.message = "No fill";
    return outcome;
}

// Load reports the message twice, as the error's own and as the network's, while networkErrorCode
// goes only into the network part of the error.
AdLoadOutcome AdLoadOutcome::Error(MediationErrorCode code, std::string message, double latencySeconds,
                                   int networkErrorCode) {
    AdLoadOutcome outcome;
    outcome.kind = Kind::Error;
    outcome.code = code;
    outcome.message = std::move(message);
    outcome.latencySeconds = latencySeconds;
    outcome.networkErrorCode = networkErrorCode;
    return outcome;
}

// A null log is replaced by a fresh one, so Record and the workers can use log_ without a check.
MediationStandIn::MediationStandIn(std::uint64_t seed, std::shared_ptr<AdCallLog> log)
    : log_(log ? std::move(log) : std::make_shared<AdCallLog>()), rng_(seed) {}

MediationStandIn::~MediationStandIn() {
    // The workers raise this object's events: they go first.
    JoinWorkers();
    // The view's callbacks call back into this object, so it is taken down while the other members
    // still exist.
    view_.reset();
}

// ---- knobs ----

void MediationStandIn::SetUnit(const std::string& adUnitId, AdUnitScript script) {
    // An existing unit keeps its phase, extras and generation: a new script does not disturb a
    // load in flight or an ad that is already ready.
    UnitState& unit = units_[adUnitId];
    // An empty id is never made known, so Load answers it with InvalidAdUnitId whatever script it
    // was given.
    unit.known = !adUnitId.empty();
    unit.script = std::move(script);
}

// Points at the live script, so edits take effect from the next load or show. A unit that was
// merely mentioned in a request has state but is not known, and gives null.
AdUnitScript* MediationStandIn::Script(const std::string& adUnitId) {
    auto it = units_.find(adUnitId);
    return it != units_.end() && it->second.known ? &it->second.script : nullptr;
}

// DeliverLoadFailed reads both values when a load fails; a retry that is already queued keeps its
// old delay.
void MediationStandIn::SetAutoRetries(bool enabled, double delaySeconds) {
    autoRetries_ = enabled;
    autoRetryDelay_ = delaySeconds;
}

void MediationStandIn::SetViewEnabled(bool enabled) {
    if (!enabled) {
        view_.reset();
        return;
    }
    if (view_) return;
    view_ = std::make_unique<AdStandInView>(AdStandInView::Callbacks{
        [this] { ClickAd(); }, [this] { CloseAd(); }, [this](const std::string& unit) { ClickBanner(unit); }});
    // A new view starts with nothing on it, so an ad already on screen and banners already created
    // are drawn now rather than at their next change.
    RefreshView();
    for (const auto& [id, unit] : units_) {
        if (unit.created) RefreshBannerView(id);
    }
}

void MediationStandIn::UseGameDefault(const std::vector<std::string>& adUnitIds) {
    initLatency_ = 0.5;
    AdUnitScript script;
    // The script has no queued loads of its own, so NextOutcome goes on to the random fill for
    // these units.
    script.randomDefault = AdRandomFill{};
    for (const std::string& id : adUnitIds) {
        if (!id.empty()) SetUnit(id, script);
    }
}

// ---- the viewer ----

bool MediationStandIn::ClickAd() {
    if (!showing_) return false;
    // Copied because the callback runs later from the queue, when the ad may have closed and
    // showing_ may be empty. The click is still reported then, as it is queued without the check
    // in AfterForShow.
    const ShowingAd shown = *showing_;
    const Format format = shown.rewarded ? Format::Rewarded : Format::Interstitial;
    Record(false, MakeCall("ViewerClick", shown.adUnitId), fmt::format("{} viewer click", FormatName(format)));
    delivery_.After(0, [this, shown, format] {
        Record(true, MakeCall(std::string(CallbackPrefix(format)) + "Clicked", shown.adUnitId),
               fmt::format("{} clicked", FormatName(format)));
        Fullscreen(format).OnAdClickedEvent.Raise(shown.adUnitId, shown.ad);
    });
    return true;
}

bool MediationStandIn::CloseAd() {
    // False means the tap had no effect: nothing is on screen, or an interstitial is still
    // counting down. A scripted close calls Close directly and does not ask.
    if (!showing_ || !CloseEnabled()) return false;
    Close(true);
    return true;
}

bool MediationStandIn::ClickBanner(const std::string& adUnitId) {
    const UnitState* unit = FindState(adUnitId);
    if (unit == nullptr || !unit->created || !unit->shown || unit->phase != Phase::Ready) return false;
    const MediationAdInfo ad = unit->ad;
    Record(false, MakeCall("ViewerClickBanner", adUnitId), "banner viewer click");
    // The three callbacks go to delivery_ directly and not through AfterForUnit, so a click is
    // followed by its expansion and collapse even when the banner is hidden, destroyed or reloaded
    // in the meantime. Each works on its own copy of the ad.
    delivery_.After(0, [this, adUnitId, ad] {
        Record(true, MakeCall("BannerClicked", adUnitId), "banner clicked");
        Banner.OnAdClickedEvent.Raise(adUnitId, ad);
    });
    delivery_.After(0, [this, adUnitId, ad] {
        Record(true, MakeCall("BannerExpanded", adUnitId), "banner expanded");
        Banner.OnAdExpandedEvent.Raise(adUnitId, ad);
    });
    delivery_.After(kBannerCollapseSeconds, [this, adUnitId, ad] {
        Record(true, MakeCall("BannerCollapsed", adUnitId), "banner collapsed");
        Banner.OnAdCollapsedEvent.Raise(adUnitId, ad);
    });
    return true;
}

// Seconds until the reward of a rewarded ad, or until an interstitial may be closed, counted from
// Show and never below 0. With closeEnabledAfterSeconds at 5 and 2 seconds gone it gives 3.
double MediationStandIn::CountdownLeft() const {
    if (!showing_) return 0;
    const double elapsed = Now() - showing_->shownAt;
    const double length = showing_->rewarded ? showingScript_.rewardAfterSeconds : showingScript_.closeEnabledAfterSeconds;
    // The reward can be granted slightly before the arithmetic reaches 0, because of the slack in
    // virtual time; once granted, the countdown is over.
    if (showing_->rewarded && showing_->rewardGranted) return 0;
    return std::max(0.0, length - elapsed);
}

bool MediationStandIn::CloseEnabled() const {
    if (!showing_) return false;
    // A rewarded ad can always be skipped; an interstitial holds the viewer for its countdown.
    return showing_->rewarded || CountdownLeft() <= kTimeSlack;
}

// ---- what tests look at ----

std::map<std::string, std::string> MediationStandIn::UnitExtraParameters(const std::string& adUnitId) const {
    // Looks the unit up with FindState and not State, so that asking about an unknown unit does
    // not create it.
    const UnitState* unit = FindState(adUnitId);
    return unit != nullptr ? unit->extras : std::map<std::string, std::string>{};
}

std::map<std::string, MediationLocalExtra> MediationStandIn::UnitLocalExtraParameters(
    const std::string& adUnitId) const {
    const UnitState* unit = FindState(adUnitId);
    return unit != nullptr ? unit->localExtras : std::map<std::string, MediationLocalExtra>{};
}

bool MediationStandIn::BannerShown(const std::string& adUnitId) const {
    const UnitState* unit = FindState(adUnitId);
    // ShowBanner sets the shown flag even before an ad has arrived, so being visible also takes a
    // ready ad.
    return unit != nullptr && unit->created && unit->shown && unit->phase == Phase::Ready;
}

bool MediationStandIn::BannerExists(const std::string& adUnitId) const {
    const UnitState* unit = FindState(adUnitId);
    return unit != nullptr && unit->created;
}

// Blocks until the workers have raised their events. It must not be reached from a handler running
// on one of them, since a thread cannot join itself.
void MediationStandIn::JoinWorkers() {
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
}

// ---- global ----

void MediationStandIn::SetSdkKey(const std::string& sdkKey) {
    sdkKey_ = sdkKey;
    // The key is build configuration: the trace says that one was given, not what it is.
    Record(false, MakeCall("SetSdkKey", sdkKey), "sdk key set");
}

void MediationStandIn::SetVerboseLogging(bool enabled) {
    Record(false, MakeCall("SetVerboseLogging", enabled), fmt::format("verbose logging {}", enabled ? "on" : "off"));
}

void MediationStandIn::SetUserId(const std::string& userId) {
    userId_ = userId;
    Record(false, MakeCall("SetUserId", userId), "user id " + userId);
}

void MediationStandIn::SetHasUserConsent(bool hasUserConsent) {
    hasUserConsent_ = hasUserConsent;
    Record(false, MakeCall("SetHasUserConsent", hasUserConsent), fmt::format("user consent {}", hasUserConsent));
}

void MediationStandIn::SetDoNotSell(bool doNotSell) {
    doNotSell_ = doNotSell;
    Record(false, MakeCall("SetDoNotSell", doNotSell), fmt::format("do not sell {}", doNotSell));
}

void MediationStandIn::SetExtraParameter(const std::string& key, const std::string& value) {
    extraParameters_[key] = value;
    Record(false, MakeCall("SetExtraParameter", key, value), fmt::format("extra parameter {} = {}", key, value));
}

void MediationStandIn::SetSegmentCollection(const MediationSegmentCollection& segments) {
    segments_ = segments;
    RecordedCall call{"SetSegmentCollection", {}};
    // One argument per segment, its key followed by its values joined with commas, for example
    // "3=10,20".
    for (const MediationSegment& segment : segments.segments) {
        call.args.push_back(fmt::format("{}={}", segment.key, fmt::join(segment.values, ",")));
    }
    Record(false, std::move(call), fmt::format("segments {}", segments.segments.size()));
}

void MediationStandIn::InitializeSdk() {
    Record(false, MakeCall("InitializeSdk"), "initialize");
    // The request is in the log either way. Without an initLatency_ no answer follows, and
    // initializing_ stays set after the first one, so repeated calls raise a single initialized
    // event.
    if (initializing_ || !initLatency_) return;
    initializing_ = true;
    delivery_.After(*initLatency_, [this] {
        initialized_ = true;
        Record(true, MakeCall("SdkInitialized"), "initialized");
        OnSdkInitializedEvent.Raise(MediationSdkConfiguration{true, "US"});
    });
}

void MediationStandIn::ShowMediationDebugger() { Record(false, MakeCall("ShowMediationDebugger"), "mediation debugger"); }

void MediationStandIn::TrackEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    RecordedCall call{"TrackEvent", {name}};
    // The map iterates in key order, so the recorded arguments do not depend on the order in which
    // the caller filled it.
    for (const auto& [key, value] : parameters) call.args.push_back(key + "=" + value);
    Record(false, std::move(call), "track event " + name);
}

// ---- full-screen formats ----

void MediationStandIn::LoadInterstitial(const std::string& adUnitId) { Load(adUnitId, Format::Interstitial, false); }
bool MediationStandIn::IsInterstitialReady(const std::string& adUnitId) const {
    return IsReady(adUnitId, Format::Interstitial);
}
void MediationStandIn::ShowInterstitial(const std::string& adUnitId, const std::string& placement) {
    Show(adUnitId, Format::Interstitial, placement);
}
void MediationStandIn::SetInterstitialExtraParameter(const std::string& adUnitId, const std::string& key,
                                                     const std::string& value) {
    SetUnitExtra(Format::Interstitial, adUnitId, key, value);
}
void MediationStandIn::SetInterstitialLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                                          const MediationLocalExtra& value) {
    SetUnitLocalExtra(Format::Interstitial, adUnitId, key, value);
}

void MediationStandIn::LoadRewardedAd(const std::string& adUnitId) { Load(adUnitId, Format::Rewarded, false); }
bool MediationStandIn::IsRewardedAdReady(const std::string& adUnitId) const {
    return IsReady(adUnitId, Format::Rewarded);
}
void MediationStandIn::ShowRewardedAd(const std::string& adUnitId, const std::string& placement) {
    Show(adUnitId, Format::Rewarded, placement);
}
void MediationStandIn::SetRewardedAdExtraParameter(const std::string& adUnitId, const std::string& key,
                                                   const std::string& value) {
    SetUnitExtra(Format::Rewarded, adUnitId, key, value);
}
void MediationStandIn::SetRewardedAdLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                                        const MediationLocalExtra& value) {
    SetUnitLocalExtra(Format::Rewarded, adUnitId, key, value);
}

// ---- banner ----

void MediationStandIn::CreateBanner(const std::string& adUnitId, BannerPosition position) {
    Record(false, MakeCall("CreateBanner", adUnitId, position), "banner create unit " + adUnitId);
    UnitState& unit = State(adUnitId);
    unit.created = true;
    unit.position = position;
    // Creating a banner again starts it over, hidden and with a new generation that drops tasks
    // queued for the old one. If the phase were not set back to Idle, Load below would leave a
    // running load alone or report the old ad ready again.
    unit.shown = false;
    unit.phase = Phase::Idle;
    ++unit.generation;
    RefreshBannerView(adUnitId);
    Load(adUnitId, Format::Banner, false);
}

void MediationStandIn::SetBannerPlacement(const std::string& adUnitId, const std::string& placement) {
    // Load copies the placement into the ad when a load starts. CreateBanner starts one at once,
    // so a placement set after it first appears on a later load.
    State(adUnitId).placement = placement;
    Record(false, MakeCall("SetBannerPlacement", adUnitId, placement),
           fmt::format("banner placement unit {} {}", adUnitId, placement));
}

void MediationStandIn::SetBannerExtraParameter(const std::string& adUnitId, const std::string& key,
                                               const std::string& value) {
    SetUnitExtra(Format::Banner, adUnitId, key, value);
}

void MediationStandIn::SetBannerLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                                    const MediationLocalExtra& value) {
    SetUnitLocalExtra(Format::Banner, adUnitId, key, value);
}

void MediationStandIn::SetBannerBackgroundColor(const std::string& adUnitId, const std::string& htmlColor) {
    Record(false, MakeCall("SetBannerBackgroundColor", adUnitId, htmlColor),
           fmt::format("banner background unit {} {}", adUnitId, htmlColor));
    // A colour that does not parse stays in the log but leaves the previous background in place.
    if (!ParseHtmlColor(htmlColor)) return;
    State(adUnitId).background = htmlColor;
    RefreshBannerView(adUnitId);
}

void MediationStandIn::ShowBanner(const std::string& adUnitId) {
    Record(false, MakeCall("ShowBanner", adUnitId), "banner shown");
    UnitState& unit = State(adUnitId);
    if (!unit.created) return;
    // Showing before the ad has arrived is allowed: the flag waits, and DeliverLoaded then draws
    // the banner and pays its revenue.
    unit.shown = true;
    RefreshBannerView(adUnitId);
    // Banners use the default impression alone; the queued impressions are taken by Show. A timing
    // before or after display makes no difference here: both pay when a ready banner is first
    // shown.
    const AdImpressionScript& impression = unit.script.defaultImpression;
    if (unit.phase == Phase::Ready && !unit.revenuePaid && impression.revenueTiming != AdRevenueTiming::Never &&
        impression.revenueTiming != AdRevenueTiming::AfterHidden) {
        // Set when the payment is queued, not when it is delivered, so that hiding and showing the
        // banner again in between does not queue a second one.
        unit.revenuePaid = true;
        const MediationAdInfo ad = unit.ad;
        const AdRevenueThread thread = impression.revenueThread;
        delivery_.After(0, [this, adUnitId, ad, thread] { PayRevenue(adUnitId, Format::Banner, ad, thread); });
    }
}

void MediationStandIn::HideBanner(const std::string& adUnitId) {
    Record(false, MakeCall("HideBanner", adUnitId), "banner hidden");
    UnitState& unit = State(adUnitId);
    // Read before the flag is cleared. A banner that was not visible has had no impression, so
    // hiding it pays nothing.
    const bool wasShown = unit.created && unit.shown && unit.phase == Phase::Ready;
    unit.shown = false;
    RefreshBannerView(adUnitId);
    const AdImpressionScript& impression = unit.script.defaultImpression;
    if (wasShown && !unit.revenuePaid && impression.revenueTiming == AdRevenueTiming::AfterHidden) {
        unit.revenuePaid = true;
        const MediationAdInfo ad = unit.ad;
        const AdRevenueThread thread = impression.revenueThread;
        delivery_.After(0, [this, adUnitId, ad, thread] { PayRevenue(adUnitId, Format::Banner, ad, thread); });
    }
}

void MediationStandIn::DestroyBanner(const std::string& adUnitId) {
    Record(false, MakeCall("DestroyBanner", adUnitId), "banner destroyed");
    UnitState& unit = State(adUnitId);
    unit.created = false;
    unit.shown = false;
    unit.phase = Phase::Idle;
    // The load result, the expiry and the retry still queued for the banner belong to the old
    // generation and are dropped.
    ++unit.generation;
    RefreshBannerView(adUnitId);
}

float MediationStandIn::GetAdaptiveBannerHeight(float widthDp) const {
    // A negative width stands for the full screen width. At 360 dp the height is 56.25, rounded to
    // 56; 320 dp gives 50, and 600 dp gives 94, cut to 90.
    const float width = widthDp < 0 ? kScreenWidthDp : widthDp;
    // Written as a negation so that NaN, like zero, ends here with 0 instead of reaching the
    // clamp.
    if (!(width > 0)) return 0;
    // A phone's adaptive strip grows with the width, within the usual 50 to 90 dp.
    return std::clamp(std::round(width * kBannerHeightDp / kBannerWidthDp), 50.f, 90.f);
}

// ---- inner workings ----

const char* MediationStandIn::FormatName(Format format) {
    switch (format) {
        case Format::Interstitial: return "interstitial";
        case Format::Rewarded: return "rewarded";
        case Format::Banner: return "banner";
    }
    return "";
}

const char* MediationStandIn::CallbackPrefix(Format format) {
    switch (format) {
        case Format::Interstitial: return "Interstitial";
        case Format::Rewarded: return "Rewarded";
        case Format::Banner: return "Banner";
    }
    return "";
}

FullscreenAdEvents& MediationStandIn::Fullscreen(Format format) {
    // Anything but Rewarded gets the interstitial events, banners included, so callers deal with
    // Format::Banner before they come here. The reward event is not reachable through the base
    // type; GrantReward raises it on Rewarded itself.
    return format == Format::Rewarded ? static_cast<FullscreenAdEvents&>(Rewarded) : Interstitial;
}

// The spelling used for adFormat in the ad info, separate from the lower-case names in traces and
// the prefixes of callback names.
const char* MediationStandIn::SdkFormatName(Format format) {
    switch (format) {
        case Format::Interstitial: return "INTER";
        case Format::Rewarded: return "REWARDED";
        case Format::Banner: return "BANNER";
    }
    return "";
}

void MediationStandIn::Record(bool isCallback, RecordedCall call, std::string trace) {
    log_->Record(isCallback, std::move(call), std::move(trace));
}

// Queues an action that runs only if the unit's generation is still the one it had at this call.
// Raising the generation is how pending work is cancelled, so a method that starts something new
// has to raise it before it calls this, or it cancels its own task.
void MediationStandIn::AfterForUnit(double seconds, const std::string& adUnitId, std::function<void()> action) {
    const std::uint64_t generation = State(adUnitId).generation;
    delivery_.After(seconds, [this, adUnitId, generation, action = std::move(action)] {
        const UnitState* unit = FindState(adUnitId);
        if (unit != nullptr && unit->generation == generation) action();
    });
}

// The same idea for the ad on screen: the action is dropped once that ad has closed, even if
// another one is showing by then. Show therefore fills showing_ and raises showGeneration_ before
// its first call.
void MediationStandIn::AfterForShow(double seconds, std::function<void()> action) {
    const std::uint64_t generation = showGeneration_;
    delivery_.After(seconds, [this, generation, action = std::move(action)] {
        if (showing_ && showGeneration_ == generation) action();
    });
}

// Creates the unit when it does not exist yet, so extras and placements can be set before SetUnit.
// Such a unit is not known until SetUnit says so, and const queries use FindState.
MediationStandIn::UnitState& MediationStandIn::State(const std::string& adUnitId) { return units_[adUnitId]; }

const MediationStandIn::UnitState* MediationStandIn::FindState(const std::string& adUnitId) const {
    auto it = units_.find(adUnitId);
    return it != units_.end() ? &it->second : nullptr;
}

bool MediationStandIn::IsReady(const std::string& adUnitId, Format format) const {
    (void)format;
    // The phase belongs to the unit and not to a format, so the format has no say in the answer.
    const UnitState* unit = FindState(adUnitId);
    return unit != nullptr && unit->known && unit->phase == Phase::Ready;
}

double MediationStandIn::Now() const { return AdDelivery::Now(); }

double MediationStandIn::Draw(double min, double max) {
    // splitmix64: small, good enough, and ours, so the draws never depend on a library's distributions.
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The top 53 bits, as many as a double holds exactly, scaled to a number from 0 up to but not
    // including 1.
    const double unit = static_cast<double>(z >> 11) * 0x1.0p-53;
    // With a range of 2 to 6 a unit value of 0.25 gives 3. An empty or reversed range gives min,
    // but the generator has still moved on by one step.
    return max > min ? min + (max - min) * unit : min;
}

// Queued loads come first and are used up one at a time; after them the random fill decides if
// there is one, and otherwise defaultLoad is repeated for each further load.
AdLoadOutcome MediationStandIn::NextOutcome(UnitState& unit, Format format) {
    if (!unit.script.loads.empty()) {
        AdLoadOutcome outcome = std::move(unit.script.loads.front());
        unit.script.loads.pop_front();
        return outcome;
    }
    if (!unit.script.randomDefault) return unit.script.defaultLoad;
    const AdRandomFill& random = *unit.script.randomDefault;
    // The draws are made in a fixed order: fill, latency, then eCPM and network for a fill only.
    // Adding, removing or reordering one changes what a given seed produces from there on.
    const bool fills = Draw(0, 1) < random.fillRate;
    const double latency = std::round(Draw(random.minLatencySeconds, random.maxLatencySeconds) * 100) / 100;
    if (!fills || random.networks.empty()) return AdLoadOutcome::NoFill(latency);
    const double scale = format == Format::Banner ? random.bannerEcpmScale : 1.0;
    // Scaled first and rounded to cents afterwards: a draw of 4.56 with a banner scale of 0.1
    // becomes 0.46.
    const double ecpm = std::round(Draw(random.minEcpm, random.maxEcpm) * scale * 100) / 100;
    // The cast cuts off the fraction: with three networks a draw of 2.7 picks index 2. The min
    // below covers a product that rounds up to the size itself, which would be one past the end.
    const auto pick = static_cast<std::size_t>(Draw(0, static_cast<double>(random.networks.size())));
    return AdLoadOutcome::Fill(ecpm, random.networks[std::min(pick, random.networks.size() - 1)], latency);
}

void MediationStandIn::Load(const std::string& adUnitId, Format format, bool automatic) {
    const char* name = FormatName(format);
    // Banner loads leave no record here, because CreateBanner and the retry in DeliverLoadFailed
    // have already written their own.
    if (format != Format::Banner) {
        const std::string method = std::string(automatic ? "AutoRetryLoad" : "Load") +
                                   (format == Format::Interstitial ? "Interstitial" : "RewardedAd");
        Record(false, MakeCall(method, adUnitId),
               fmt::format("{} {} unit {}", name, automatic ? "auto retry" : "load", adUnitId));
    }
    UnitState& unit = State(adUnitId);
    if (!unit.known) {
        MediationErrorInfo error;
        error.code = MediationErrorCode::InvalidAdUnitId;
        error.message = adUnitId.empty() ? "The ad unit id is empty" : "Unknown ad unit id";
        // Raised before AfterForUnit reads it, so only the failure of the latest request gets
        // through when an unknown unit is loaded repeatedly.
        ++unit.generation;
        unit.phase = Phase::Idle;
        AfterForUnit(0, adUnitId, [this, adUnitId, format, error] { DeliverLoadFailed(adUnitId, format, error); });
        return;
    }
    // A load in flight or an ad on screen is left alone; a ready ad is reported ready again.
    if (unit.phase == Phase::Loading || unit.phase == Phase::Showing) return;
    if (unit.phase == Phase::Ready) {
        // The generation stays as it is, so the ad's expiry timer keeps running. If the ad is
        // shown or expires before this task runs, the generation changes and the report is
        // dropped.
        AfterForUnit(0, adUnitId, [this, adUnitId, format] { DeliverLoaded(adUnitId, format); });
        return;
    }
    AdLoadOutcome outcome = NextOutcome(unit, format);
    if (outcome.kind == AdLoadOutcome::Kind::Fill && unit.script.fillOnlyAtFloor) {
        // The floor is read at this moment, so it has to be set before the load. With a floor of
        // "2.50" a fill at 2.10 becomes a no-fill with the same latency, and one at 2.50 passes. A
        // missing floor, or one that is not a number, lets the fill through.
        const auto floor = unit.extras.find(floorKey_);
        const std::optional<double> value =
            floor != unit.extras.end() ? ParseDouble(floor->second) : std::optional<double>{};
        if (value && outcome.ecpm < *value) outcome = AdLoadOutcome::NoFill(outcome.latencySeconds);
    }
    unit.phase = Phase::Loading;
    // Has to come before AfterForUnit below, which remembers the generation the result belongs to.
    ++unit.generation;
    // The reported latency is in whole milliseconds and never negative: 0.37 seconds becomes 370.
    const auto latencyMillis = static_cast<std::int64_t>(std::llround(std::max(0.0, outcome.latencySeconds) * 1000));
    if (outcome.kind == AdLoadOutcome::Kind::Fill) {
        MediationAdInfo ad;
        ad.adUnitId = adUnitId;
        ad.adFormat = SdkFormatName(format);
        ad.networkName = outcome.network;
        ad.networkPlacement = "np-" + adUnitId;
        ad.placement = format == Format::Banner ? unit.placement : "";
        // The counter moves only for fills without a creative id of their own and is shared by all
        // units, so made-up ids do not repeat.
        ad.creativeId = outcome.creativeId.empty() ? fmt::format("cr-{}", ++creatives_) : outcome.creativeId;
        // From the price of a thousand impressions to that of one: an eCPM of 12.5 gives 0.0125.
        ad.revenue = outcome.ecpm / 1000.0;
        ad.revenuePrecision = "exact";
        ad.latencyMillis = latencyMillis;
        // The ad is stored while the unit is still loading; the phase, not the presence of this
        // data, says whether it can be shown.
        unit.ad = ad;
        unit.ecpm = outcome.ecpm;
        AfterForUnit(outcome.latencySeconds, adUnitId, [this, adUnitId, format] { DeliverLoaded(adUnitId, format); });
        return;
    }
    MediationErrorInfo error;
    error.code = outcome.code;
    error.message = outcome.message;
    error.mediatedNetworkErrorCode = outcome.networkErrorCode;
    error.mediatedNetworkErrorMessage = outcome.message;
    error.latencyMillis = latencyMillis;
    error.adLoadFailureInfo = outcome.kind == AdLoadOutcome::Kind::NoFill ? "every network: no fill"
                                                                           : "the waterfall stopped: " + outcome.message;
    AfterForUnit(outcome.latencySeconds, adUnitId,
                 [this, adUnitId, format, error] { DeliverLoadFailed(adUnitId, format, error); });
}

void MediationStandIn::DeliverLoaded(const std::string& adUnitId, Format format) {
    UnitState& unit = State(adUnitId);
    // False when Load merely reports a ready ad again. The ad then keeps its paid mark and its
    // running expiry timer instead of getting a second of either.
    const bool fresh = unit.phase != Phase::Ready;
    // Set before the event is raised, so that a handler can show the ad straight away.
    unit.phase = Phase::Ready;
    if (fresh) unit.revenuePaid = false;
    const MediationAdInfo ad = unit.ad;
    const char* name = FormatName(format);
    const std::string prefix = CallbackPrefix(format);
    Record(true, MakeCall(prefix + "Loaded", adUnitId, ad.networkName, unit.ecpm),
           fmt::format("{} loaded unit {} network {} eCPM {:.2f}", name, adUnitId, ad.networkName, unit.ecpm));
    if (fresh && unit.script.expiresAfterSeconds) {
        // Expiry is silent for the game: it is logged, but no event is raised. A show or a new
        // load raises the generation first, and the timer then does nothing.
        AfterForUnit(*unit.script.expiresAfterSeconds, adUnitId, [this, adUnitId, name] {
            UnitState& expiring = State(adUnitId);
            if (expiring.phase != Phase::Ready) return;
            expiring.phase = Phase::Idle;
            ++expiring.generation;
            Record(false, MakeCall("AdExpired", adUnitId), fmt::format("{} expired unit {}", name, adUnitId));
            RefreshBannerView(adUnitId);
        });
    }
    if (format == Format::Banner) {
        Banner.OnAdLoadedEvent.Raise(adUnitId, ad);
        RefreshBannerView(adUnitId);
        // The handlers of the loaded event may have shown, hidden or destroyed the banner, so its
        // state is examined only now. If a handler called ShowBanner, the payment is already
        // queued and revenuePaid keeps this one from doubling it.
        UnitState& banner = State(adUnitId);
        const AdImpressionScript& impression = banner.script.defaultImpression;
        if (banner.created && banner.shown && banner.phase == Phase::Ready && !banner.revenuePaid &&
            impression.revenueTiming != AdRevenueTiming::Never &&
            impression.revenueTiming != AdRevenueTiming::AfterHidden) {
            banner.revenuePaid = true;
            PayRevenue(adUnitId, Format::Banner, banner.ad, impression.revenueThread);
        }
        return;
    }
    Fullscreen(format).OnAdLoadedEvent.Raise(adUnitId, ad);
}

void MediationStandIn::DeliverLoadFailed(const std::string& adUnitId, Format format, const MediationErrorInfo& error) {
    UnitState& unit = State(adUnitId);
    unit.phase = Phase::Idle;
    const std::string prefix = CallbackPrefix(format);
    Record(true, MakeCall(prefix + "LoadFailed", adUnitId, error.code, error.message),
           fmt::format("{} load failed unit {} code {} {}", FormatName(format), adUnitId, static_cast<int>(error.code),
                       error.CodeName()));
    const auto retry = unit.extras.find("disable_auto_retries");
    // The extra works for a single unit and ignores case, so "True" also turns its retries off.
    const bool retriesOff = retry != unit.extras.end() && Lower(retry->second) == "true";
    if (autoRetries_ && unit.known && !retriesOff) {
        // Queued before the failure event is raised. A handler that loads the unit again itself
        // raises the generation, and this retry is dropped, so the two do not both load.
        AfterForUnit(autoRetryDelay_, adUnitId, [this, adUnitId, format] {
            if (format == Format::Banner) {
                Record(false, MakeCall("AutoRetryBanner", adUnitId), "banner auto retry unit " + adUnitId);
                Load(adUnitId, format, false);
            } else {
                Load(adUnitId, format, true);
            }
        });
    }
    if (format == Format::Banner) {
        Banner.OnAdLoadFailedEvent.Raise(adUnitId, error);
    } else {
        Fullscreen(format).OnAdLoadFailedEvent.Raise(adUnitId, error);
    }
}

void MediationStandIn::Show(const std::string& adUnitId, Format format, const std::string& placement) {
    const char* name = FormatName(format);
    const bool rewarded = format == Format::Rewarded;
    Record(false, MakeCall(rewarded ? "ShowRewardedAd" : "ShowInterstitial", adUnitId, placement),
           fmt::format("{} show unit {}", name, adUnitId));
    UnitState& unit = State(adUnitId);
    MediationAdInfo ad = unit.ad;
    // A unit that has not been filled yet has no ad info. The id and format are put in so that a
    // display failure still names them.
    if (ad.adUnitId.empty()) {
        ad.adUnitId = adUnitId;
        ad.adFormat = SdkFormatName(format);
    }
    ad.placement = placement;
    // This check and the next come before anything is used up: the unit keeps its phase, and a
    // queued impression waits for a show that gets through.
    if (showing_) {
        FailDisplay(adUnitId, format, MediationErrorCode::FullscreenAdAlreadyShowing, "Another ad is on screen", ad);
        return;
    }
    if (!IsReady(adUnitId, format)) {
        FailDisplay(adUnitId, format, MediationErrorCode::FullscreenAdNotReady, "The ad is not ready", ad);
        return;
    }
    AdImpressionScript impression = unit.script.defaultImpression;
    if (!unit.script.impressions.empty()) {
        impression = std::move(unit.script.impressions.front());
        unit.script.impressions.pop_front();
    }
    // The ad is being used now, so its expiry timer and a pending repeat of the loaded callback no
    // longer apply.
    ++unit.generation;
    if (impression.revenue) ad.revenue = *impression.revenue;
    if (!impression.displays) {
        // A failed display uses up the ad: the unit has to be loaded again before the next
        // attempt.
        unit.phase = Phase::Idle;
        FailDisplay(adUnitId, format, MediationErrorCode::AdDisplayFailed, "The network could not display the ad", ad);
        return;
    }
    unit.phase = Phase::Showing;
    // The slot, its script and the new generation must be in place before the AfterForShow calls
    // below, which tie their timers to this ad.
    showing_ = ShowingAd{adUnitId, rewarded, ad, unit.ecpm, Now(), false, false};
    showingScript_ = impression;
    ++showGeneration_;

    const std::string prefix = CallbackPrefix(format);
    auto displayed = [this, adUnitId, format, ad, prefix] {
        // The ad may have closed before this runs. The callback is still delivered then, but the
        // flag is set only on an ad of the same unit that is on screen.
        if (showing_ && showing_->adUnitId == adUnitId) showing_->displayed = true;
        Record(true, MakeCall(prefix + "Displayed", adUnitId), fmt::format("{} displayed", FormatName(format)));
        Fullscreen(format).OnAdDisplayedEvent.Raise(adUnitId, ad);
    };
    const AdRevenueThread thread = impression.revenueThread;
    auto revenue = [this, adUnitId, format, ad, thread] { PayRevenue(adUnitId, format, ad, thread); };
    // The order of these calls is all that tells the timings apart: revenue is queued ahead of the
    // displayed callback or behind it. Revenue due after hiding is queued by Close.
    if (impression.revenueTiming == AdRevenueTiming::BeforeDisplayed) delivery_.After(0, revenue);
    delivery_.After(0, displayed);
    if (impression.duplicateDisplayed) delivery_.After(0, displayed);
    if (impression.revenueTiming == AdRevenueTiming::AfterDisplayed) delivery_.After(0, revenue);
    // Click, reward and close are all counted from the call to Show, not from the displayed
    // callback, and are dropped if the ad closes earlier.
    if (impression.clickAfterSeconds) {
        AfterForShow(*impression.clickAfterSeconds, [this] { ClickAd(); });
    }
    if (rewarded) AfterForShow(impression.rewardAfterSeconds, [this] { GrantReward(true); });
    if (impression.closeAfterSeconds) AfterForShow(*impression.closeAfterSeconds, [this] { Close(false); });
    if (view_) {
        RefreshView();
        // Redraws the countdown once a second. TickView queues its own successor, and the chain
        // ends when the ad closes, because AfterForShow drops the next step.
        AfterForShow(1, [this] { TickView(); });
    }
}

void MediationStandIn::TickView() {
    RefreshView();
    AfterForShow(1, [this] { TickView(); });
}

void MediationStandIn::FailDisplay(const std::string& adUnitId, Format format, MediationErrorCode code,
                                   const std::string& message, const MediationAdInfo& ad) {
    MediationErrorInfo error;
    error.code = code;
    error.message = message;
    const std::string prefix = CallbackPrefix(format);
    // Queued on delivery_ without a generation check, so the failure is reported whatever happens
    // to the unit in the meantime.
    delivery_.After(0, [this, adUnitId, format, error, ad, prefix] {
        Record(true, MakeCall(prefix + "DisplayFailed", adUnitId, error.code, error.message),
               fmt::format("{} display failed code {} {}", FormatName(format), static_cast<int>(error.code),
                           error.CodeName()));
        Fullscreen(format).OnAdDisplayFailedEvent.Raise(adUnitId, error, ad);
    });
}

void MediationStandIn::PayRevenue(const std::string& adUnitId, Format format, const MediationAdInfo& ad,
                                  AdRevenueThread thread) {
    const std::string prefix = CallbackPrefix(format);
    RecordedCall call = MakeCall(prefix + "RevenuePaid", adUnitId, ad.revenue);
    std::string trace = fmt::format("revenue {:.4f} USD {}", ad.revenue, FormatName(format));
    auto& event = format == Format::Banner ? Banner.OnAdRevenuePaidEvent : Fullscreen(format).OnAdRevenuePaidEvent;
    // On the main thread the event is raised before this method returns. Otherwise a worker raises
    // it, and handlers then run on that thread.
    if (thread == AdRevenueThread::Main) {
        Record(true, std::move(call), std::move(trace));
        event.Raise(adUnitId, ad);
        return;
    }
    engine::Application* app = engine::Application::Current();
    std::shared_ptr<engine::MainThreadQueue> queue = app != nullptr ? app->SharedQueue() : nullptr;
    // Taken here and handed over, so the log shows the moment of payment and not the moment the
    // worker happened to run.
    const double time = Now();
    // An earlier worker has long raised its one event: joining it here keeps a long run from piling up threads.
    JoinWorkers();
    // The ad, the record and the queue pointer travel by value, but this object and the event are
    // captured by reference. That is why the destructor joins the workers first.
    workers_.emplace_back([this, &event, adUnitId, ad, time, queue, call = std::move(call),
                           trace = std::move(trace)]() mutable {
        log_->RecordFromWorker(time, true, std::move(call), std::move(trace), queue);
        event.Raise(adUnitId, ad);
    });
}

void MediationStandIn::GrantReward(bool deliverNow) {
    // Reached from the reward timer and from Close; whichever comes second finds the flag set and
    // does nothing.
    if (!showing_ || !showing_->rewarded || showing_->rewardGranted) return;
    // The flag says that the countdown has been watched to the end, also when the script withholds
    // the reward; the countdown and the close or skip wording go by it.
    showing_->rewardGranted = true;
    if (!showingScript_.grantsReward) {
        RefreshView();
        return;
    }
    // Copied because a handler of the reward event may close the ad, after which showing_ is
    // empty. RefreshView at the end copes with that too.
    const std::string adUnitId = showing_->adUnitId;
    const MediationAdInfo ad = showing_->ad;
    const MediationReward reward = showingScript_.reward;
    auto deliver = [this, adUnitId, ad, reward] {
        Record(true, MakeCall("RewardedReceivedReward", adUnitId, reward.label, reward.amount), "rewarded reward");
        Rewarded.OnAdReceivedRewardEvent.Raise(adUnitId, reward, ad);
    };
    // The timer already runs from the queue and delivers directly. Close queues the reward
    // instead, ahead of the hidden callback it queues afterwards.
    if (deliverNow) {
        deliver();
    } else {
        delivery_.After(0, deliver);
    }
    RefreshView();
}

void MediationStandIn::Close(bool byViewer) {
    if (!showing_) return;
    // A viewer who closes once the countdown is over has watched it: the reward is due even when its timer has not
    // been heard yet.
    if (showing_->rewarded && CountdownLeft() <= kTimeSlack) GrantReward(false);
    // Copied after the reward has been settled, so that the trace below can tell a skip from a
    // close, and before the slot is emptied.
    const ShowingAd shown = *showing_;
    const Format format = shown.rewarded ? Format::Rewarded : Format::Interstitial;
    if (byViewer) {
        Record(false, MakeCall("ViewerClose", shown.adUnitId),
               fmt::format("{} viewer {}", FormatName(format),
                           shown.rewarded && !shown.rewardGranted ? "skip" : "close"));
    }
    // The slot and the unit are free before the hidden callback is queued, so its handler can load
    // this unit again or show another ad. The two new generations drop the timers left from this
    // one.
    showing_.reset();
    ++showGeneration_;
    UnitState& unit = State(shown.adUnitId);
    unit.phase = Phase::Idle;
    ++unit.generation;
    RefreshView();
    const std::string prefix = CallbackPrefix(format);
    delivery_.After(0, [this, shown, format, prefix] {
        Record(true, MakeCall(prefix + "Hidden", shown.adUnitId), fmt::format("{} hidden", FormatName(format)));
        Fullscreen(format).OnAdHiddenEvent.Raise(shown.adUnitId, shown.ad);
    });
    // The script is still that of the closed ad, since it is replaced only by the next successful
    // Show. The payment is queued after the hidden callback.
    if (showingScript_.revenueTiming == AdRevenueTiming::AfterHidden) {
        const AdRevenueThread thread = showingScript_.revenueThread;
        delivery_.After(0, [this, shown, format, thread] { PayRevenue(shown.adUnitId, format, shown.ad, thread); });
    }
}

void MediationStandIn::SetUnitExtra(Format format, const std::string& adUnitId, const std::string& key,
                                    const std::string& value) {
    const std::string method = format == Format::Interstitial ? "SetInterstitialExtraParameter"
                               : format == Format::Rewarded   ? "SetRewardedAdExtraParameter"
                                                              : "SetBannerExtraParameter";
    // Kept on the unit across loads and banner re-creation. Load reads the floor and
    // DeliverLoadFailed the retry switch from here, each at the time it runs.
    State(adUnitId).extras[key] = value;
    Record(false, MakeCall(method, adUnitId, key, value),
           fmt::format("{} extra parameter unit {} {} = {}", FormatName(format), adUnitId, key, value));
    // The extra may be "adaptive_banner", which changes the size of a banner that is already
    // visible.
    if (format == Format::Banner) RefreshBannerView(adUnitId);
}

void MediationStandIn::SetUnitLocalExtra(Format format, const std::string& adUnitId, const std::string& key,
                                         const MediationLocalExtra& value) {
    const std::string method = format == Format::Interstitial ? "SetInterstitialLocalExtraParameter"
                               : format == Format::Rewarded   ? "SetRewardedAdLocalExtraParameter"
                                                              : "SetBannerLocalExtraParameter";
    State(adUnitId).localExtras.insert_or_assign(key, value);
    // The trace names only the key; the value's text goes into the recorded call.
    Record(false, MakeCall(method, adUnitId, key, LocalExtraText(value)),
           fmt::format("{} local extra parameter unit {} {}", FormatName(format), adUnitId, key));
}

// Draws the whole full-screen view from the current state, so it can be called after any change.
// It does nothing without a view and hides the ad when none is showing.
void MediationStandIn::RefreshView() {
    if (!view_) return;
    if (!showing_) {
        view_->HideFullscreen();
        return;
    }
    AdStandInView::Fullscreen content;
    content.title = showing_->rewarded ? "Rewarded" : "Interstitial";
    content.detail = fmt::format("{}  eCPM {:.2f}", showing_->ad.networkName, showing_->ecpm);
    const double left = CountdownLeft();
    // Rounds up, so the last second reads 1 and not 0. The slack keeps a remainder of 2.0000001
    // from being shown as 3.
    const int seconds = static_cast<int>(std::ceil(left - kTimeSlack));
    if (showing_->rewarded) {
        // Zero seconds counts as over even if the reward timer has not run yet. The button then
        // says Close, but "Reward granted" waits for the actual grant and stays away when the
        // script gives none.
        const bool over = showing_->rewardGranted || seconds <= 0;
        content.countdown = over ? (showing_->rewardGranted && showingScript_.grantsReward ? "Reward granted" : "")
                                 : fmt::format("Reward in {}", seconds);
        content.buttonLabel = over ? "Close" : "Skip";
        content.buttonEnabled = true;
    } else {
        content.countdown = seconds > 0 ? fmt::format("Close in {}", seconds) : "";
        content.buttonLabel = "Close";
        content.buttonEnabled = CloseEnabled();
    }
    view_->ShowFullscreen(content);
}

void MediationStandIn::RefreshBannerView(const std::string& adUnitId) {
    if (!view_) return;
    // Hidden, destroyed, expired and still loading banners all end here, so callers need not work
    // out whether the strip should be visible.
    if (!BannerShown(adUnitId)) {
        view_->HideBanner(adUnitId);
        return;
    }
    const UnitState& unit = State(adUnitId);
    const auto adaptive = unit.extras.find("adaptive_banner");
    const bool isAdaptive = adaptive != unit.extras.end() && Lower(adaptive->second) == "true";
    const float density = kStandInScreenDensity;
    // An adaptive banner spans the screen at 360 by 56 dp; the fixed one is 320 by 50 dp and is
    // centred with 20 dp on either side.
    const float widthDp = isAdaptive ? kScreenWidthDp : kBannerWidthDp;
    const float heightDp = isAdaptive ? GetAdaptiveBannerHeight(widthDp) : kBannerHeightDp;
    const float width = widthDp * density;
    const float height = heightDp * density;
    // The vertical axis starts at the bottom: a fixed banner at TopCenter sits at 590 dp, and any
    // other position puts it at 0.
    const float y = unit.position == BannerPosition::TopCenter ? kScreenHeightDp * density - height : 0;
    const engine::Rect rect{(kScreenWidthDp * density - width) / 2, y, width, height};
    // A background that was not set, or does not parse, falls back to a light grey.
    const engine::Color background = ParseHtmlColor(unit.background).value_or(engine::Color{0.93f, 0.93f, 0.95f, 1});
    view_->ShowBanner(adUnitId, unit.ad.networkName, rect, background);
}

}  // namespace platform
