#pragma once

#include <memory>

#include "QuorvaneCore/Core/Interfaces/ILtvProvider.h"

// The player's lifetime values: ad revenue (which every analytics event carries and
// the attribution milestones read), purchase revenue and the last conversion value,
// all kept in stored preferences and saved at every change. One instance, created on
// first use from the stored values; creating it puts it behind the core's lifetime-
// value seam (QuorvaneServices::SetLtv). Main thread only; nothing here throws.
class LtvManager final : public ILtvProvider {
public:
    static constexpr const char* Tag = "LtvManager";
    static constexpr const char* LifeTimeRevenueKey = "LtvManagerltv_storage_key";        // float
    static constexpr const char* ConversionValueKey = "LtvManagercv_history";             // int
    static constexpr const char* IapLifetimeRevenueKey = "LtvManageriap_ltv_storage_key";  // float

    static LtvManager& GetInstance();

    float LifeTimeRevenue() const override { return lifeTimeRevenue_; }
    int ConversionValue() const { return conversionValue_; }
    float IapLifetimeRevenue() const { return iapLifetimeRevenue_; }
    bool IsBuyer() const { return isBuyer_; }

    // One impression's revenue (USD): added, stored and saved, then the revenue milestone
    // and the attribution rules see it. A revenue that is not a finite number of at least
    // 0 is logged as an error and changes nothing.
    void UpdateRevenue(float revenue);
    // A purchase (USD), under the same rule.
    void UpdateIAPRevenue(float usd);
    void UpdateConversionValue(int value);

    // Test only: the next GetInstance reads the stored values again, as a new process
    // would, and the core's seam goes back to its default.
    static void ResetForTests();

    LtvManager(const LtvManager&) = delete;
    LtvManager& operator=(const LtvManager&) = delete;

private:
    LtvManager();

    float lifeTimeRevenue_ = 0;
    int conversionValue_ = -1;
    float iapLifetimeRevenue_ = 0;
    bool isBuyer_ = false;
};
