/*
 * Loads the lifetime values once, then changes them in memory and writes each change through to
 * preferences. Ad revenue additionally drives the attribution events, while purchases and
 * conversion values are only recorded. Creation also registers the instance with QuorvaneServices,
 * so GetInstance has to run before the core can read these values there.
 */
#include "QuorvaneAds/Utils/LtvManager.h"

#include <cmath>

#include <fmt/format.h>

#include "QuorvaneCore/Core/KelvurEventUtils.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/PlayerPrefs.h"

using engine::PlayerPrefs;

namespace {

std::shared_ptr<LtvManager>& Slot() {
    static std::shared_ptr<LtvManager> instance;
    return instance;
}

// A network that misreports (NaN, infinite, negative) must not poison a value that
// every later event, milestone and forwarding reads.
bool IsUsableRevenue(float revenue, const char* operation) {
    if (std::isfinite(revenue) && revenue >= 0) return true;
    QuorvaneLog::LogError(LtvManager::Tag, fmt::format("{0} ignored a revenue of {1}", operation, revenue), false);
    return false;
}

}  // namespace

LtvManager& LtvManager::GetInstance() {
    std::shared_ptr<LtvManager>& instance = Slot();
    if (!instance) {
        instance.reset(new LtvManager());
        QuorvaneServices::SetLtv(instance);
    }
    return *instance;
}

// The buyer flag has no key of its own and is derived from the purchase total. That works because
// iapLifetimeRevenue_ is declared, and so initialised, before isBuyer_.
LtvManager::LtvManager()
    : lifeTimeRevenue_(PlayerPrefs::GetFloat(LifeTimeRevenueKey, 0.0f)),
      conversionValue_(PlayerPrefs::GetInt(ConversionValueKey, -1)),
      iapLifetimeRevenue_(PlayerPrefs::GetFloat(IapLifetimeRevenueKey, 0.0f)),
      isBuyer_(iapLifetimeRevenue_ > 0) {}

void LtvManager::UpdateRevenue(float revenue) {
    if (!IsUsableRevenue(revenue, "UpdateRevenue")) return;
    lifeTimeRevenue_ += revenue;
    PlayerPrefs::SetFloat(LifeTimeRevenueKey, lifeTimeRevenue_);
    PlayerPrefs::Save();
    // Runs after the total is updated and saved: SendRevenueEvents gets this impression's amount
    // alone, while LifeTimeRevenue() already includes it.
    KelvurEventUtils& attribution = KelvurEventUtils::GetInstance();
    attribution.SendRevenueEvents(revenue);
    attribution.CheckDynamicEvents();
}

void LtvManager::UpdateIAPRevenue(float usd) {
    if (!IsUsableRevenue(usd, "UpdateIAPRevenue")) return;
    isBuyer_ = true;
    iapLifetimeRevenue_ += usd;
    PlayerPrefs::SetFloat(IapLifetimeRevenueKey, iapLifetimeRevenue_);
    PlayerPrefs::Save();
}

void LtvManager::UpdateConversionValue(int value) {
    conversionValue_ = value;
    PlayerPrefs::SetInt(ConversionValueKey, value);
    PlayerPrefs::Save();
}

void LtvManager::ResetForTests() {
    std::shared_ptr<LtvManager>& instance = Slot();
    // Must come before the reset, which would lose the pointer to compare. Another provider set in
    // the meantime is left in place.
    if (instance && QuorvaneServices::Ltv() == instance) QuorvaneServices::SetLtv(nullptr);
    instance.reset();
}
