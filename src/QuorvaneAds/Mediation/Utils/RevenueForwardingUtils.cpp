/*
 * Each accepted amount is added to a stored lifetime total and a stored pending total. The lock is
 * then recomputed from the pending total and ForwardRevenue is called in either case, returning at
 * once while locked. An unlocked pass reports the whole pending total as a purchase and as an
 * event, zeroes it, lowers the bar to the frequency and locks again. Preferences mirror the
 * fields, so the constructor can resume a half-filled round after a restart.
 */
#include "QuorvaneAds/Mediation/Utils/RevenueForwardingUtils.h"

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Parse.h"
#include "engine/PlayerPrefs.h"

using engine::PlayerPrefs;

namespace {

// Shared by GetInstance, Instance and ResetForTests; being separate from creation, it lets
// Instance() look without making an object.
std::unique_ptr<RevenueForwardingUtils>& Slot() {
    static std::unique_ptr<RevenueForwardingUtils> instance;
    return instance;
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

// Stored as "True" or "False"; read in any letter case. Anything else (damage) is false.
bool ReadStoredBool(const char* key) {
    const std::string text = PlayerPrefs::GetString(key, "false");
    const std::optional<bool> value = engine::ParseBool(text);
    if (!value) {
        QuorvaneLog::LogError(RevenueForwardingUtils::Tag,
                              fmt::format("The stored {0} is not a boolean ({1}); read as False", key, text), false);
    }
    return value.value_or(false);
}

}  // namespace

RevenueForwardingUtils& RevenueForwardingUtils::GetInstance(double threshold, int frequencyPercentage) {
    std::unique_ptr<RevenueForwardingUtils>& instance = Slot();
    // The constructor is private, so std::make_unique could not reach it.
    if (!instance) instance.reset(new RevenueForwardingUtils(threshold, frequencyPercentage));
    return *instance;
}

RevenueForwardingUtils* RevenueForwardingUtils::Instance() { return Slot().get(); }

void RevenueForwardingUtils::ResetForTests() { Slot().reset(); }

// With a threshold of 0.5 and a percentage of 20, the frequency is 20 * 0.5 / 100 = 0.1.
RevenueForwardingUtils::RevenueForwardingUtils(double threshold, int frequencyPercentage)
    : _threshold(threshold), _frequency(frequencyPercentage * threshold / 100.0) {
    _lifeTimeRevenue = PlayerPrefs::GetFloat(LifeTimeRevenueKey, 0.0f);
    _revenueToSend = PlayerPrefs::GetFloat(RevenueToSendKey, 0.0f);
    _isRevenueForwardingUnlocked = ReadStoredBool(ForwardingLockKey);
    _firstForwarding = ReadStoredBool(FirstForwardKey);
    // Only the flag is stored, not the lowered threshold, so the switch made in ForwardRevenue has
    // to be repeated at each start.
    if (_firstForwarding) _threshold = _frequency;
    QuorvaneLog::Log(Tag, std::string("_isRevenueForwardingUnlocked value = ") + BoolText(_isRevenueForwardingUnlocked));
}

void RevenueForwardingUtils::UpdateRevenue(const platform::MediationAdInfo& adInfo) { AddRevenue(adInfo.revenue); }

void RevenueForwardingUtils::UpdateRevenue(float revenue) { AddRevenue(static_cast<double>(revenue)); }

void RevenueForwardingUtils::AddRevenue(double revenue) {
    // A NaN passes the "< 0" test, hence the separate finite check: once added, it would stay in
    // both stored totals and make every later threshold comparison false.
    if (!std::isfinite(revenue) || revenue < 0) {
        QuorvaneLog::LogError(Tag, fmt::format("UpdateRevenue ignored a revenue of {0}", revenue), false);
        return;
    }
    _lifeTimeRevenue += revenue;
    PlayerPrefs::SetFloat(LifeTimeRevenueKey, static_cast<float>(_lifeTimeRevenue));
    PlayerPrefs::Save();
    _revenueToSend += revenue;
    PlayerPrefs::SetFloat(RevenueToSendKey, static_cast<float>(_revenueToSend));
    PlayerPrefs::Save();

    // With a threshold of 0.5, a pending 0.3 plus 0.25 gives 0.55 and unlocks; all 0.55 is sent,
    // not just 0.5. Once something has been forwarded, the first-day limit no longer applies.
    if (IsInFirst24Hours() || _firstForwarding) {
        SetLock(_revenueToSend >= _threshold);
    } else {
        SetLock(false);
    }
    ForwardRevenue(_revenueToSend);
}

void RevenueForwardingUtils::ForwardRevenue(double revenueToSend) {
    if (!_isRevenueForwardingUnlocked) return;
    // A missing adapter or a failing purchase call does not stop the round: the event is still
    // sent and the pending total still cleared, so the purchase is not tried again.
    if (QuorvaneCore* core = QuorvaneCore::Instance; core != nullptr && core->FacebookQuorvaneAdapter) {
        try {
            core->FacebookQuorvaneAdapter->LogPurchase(static_cast<float>(revenueToSend), "USD");
        } catch (const std::exception& e) {
            QuorvaneLog::LogError(Tag, std::string("The social-network bridge failed on LogPurchase: ") + e.what(),
                                  false);
        }
    }
    // Built before the reset below, so the event carries the threshold that this round had to
    // reach, not the one for the next.
    const Params parameters = Params::New()
                                  .Set("lifetime_revenue", _lifeTimeRevenue)
                                  .Set("revenue_to_send", revenueToSend)
                                  .Set("frequency", _frequency)
                                  .Set("threshold", _threshold);
    Quorvane::Event(ForwardingEvent, MonitoringUtils::GetInstance().GetCurrentLevel().level, parameters, "");

    _revenueToSend = 0;
    PlayerPrefs::SetFloat(RevenueToSendKey, 0.0f);
    PlayerPrefs::Save();

    _firstForwarding = true;
    _threshold = _frequency;
    PlayerPrefs::SetString(FirstForwardKey, BoolText(true));
    PlayerPrefs::Save();

    SetLock(false);
}

void RevenueForwardingUtils::SetLock(bool isUnlocked) {
    _isRevenueForwardingUnlocked = isUnlocked;
    PlayerPrefs::SetString(ForwardingLockKey, BoolText(isUnlocked));
    PlayerPrefs::Save();
}

bool RevenueForwardingUtils::IsInFirst24Hours() const {
    const std::optional<std::string> text = Utils::ReadFromFile(FirstOpenFile);
    if (!text) return false;
    const std::optional<std::int64_t> firstOpen = engine::ParseInt64(*text);
    if (!firstOpen) return false;
    std::int64_t elapsed = 0;
    // A damaged file can hold a number so extreme that the subtraction overflows; that counts as
    // outside the window, as does an elapsed time of exactly FirstWindowMs.
    if (__builtin_sub_overflow(Utils::Timestamp(), *firstOpen, &elapsed)) return false;
    return elapsed < FirstWindowMs;
}
