#pragma once

#include <cstdint>

#include "platform/MediationTypes.h"

// Reports accumulated ad revenue to the social-network service as purchases. Within
// the first day after the first start, revenue is forwarded once the amount gathered
// since the last forwarding reaches the threshold; after the first forwarding every
// further frequency (threshold x percentage / 100) is forwarded, the threshold staying
// at the frequency from then on, across restarts too. Outside that day and before any
// forwarding the amount only accumulates.
//
// One instance, created by the ad manager with the remote threshold and percentage;
// its values live in stored preferences and are saved at every change. Main thread
// only; nothing here throws.
class RevenueForwardingUtils {
public:
    static constexpr const char* Tag = "RevenueForwardingUtils";
    static constexpr const char* RevenueToSendKey = "revenue_to_send_key";          // float
    static constexpr const char* LifeTimeRevenueKey = "ltv_storage_key";            // float
    static constexpr const char* ForwardingLockKey = "revenue_forwarding_lock_key";  // "True" / "False"
    static constexpr const char* FirstForwardKey = "first_forward_key";             // "True" / "False"
    static constexpr const char* ForwardingEvent = "fb_revenue_forwarding";
    // Unix ms of the first start, written by the SDK core.
    static constexpr const char* FirstOpenFile = "FIRST_OPEN_TS";
    static constexpr std::int64_t FirstWindowMs = 86'400'000;

    // Creates the instance on the first call; later arguments are ignored.
    static RevenueForwardingUtils& GetInstance(double threshold, int frequencyPercentage);
    // The instance, or nullptr before the ad manager created it.
    static RevenueForwardingUtils* Instance();

    // One impression's revenue. A revenue that is not a finite number of at least 0 is
    // logged as an error and changes nothing: no store, no lock change, no forwarding.
    void UpdateRevenue(const platform::MediationAdInfo& adInfo);
    void UpdateRevenue(float revenue);

    // Sends the amount when forwarding is unlocked, then starts the next round.
    void ForwardRevenue(double revenueToSend);
    void SetLock(bool isUnlocked);
    // Whether less than a day has passed since the first start; a missing, empty or
    // unreadable first-open file counts as outside.
    bool IsInFirst24Hours() const;

    double Threshold() const { return _threshold; }
    double Frequency() const { return _frequency; }
    double RevenueToSend() const { return _revenueToSend; }
    double LifeTimeRevenue() const { return _lifeTimeRevenue; }
    bool IsRevenueForwardingUnlocked() const { return _isRevenueForwardingUnlocked; }
    bool FirstForwarding() const { return _firstForwarding; }

    // Test only: the next GetInstance creates a new instance from the stored values.
    static void ResetForTests();

    RevenueForwardingUtils(const RevenueForwardingUtils&) = delete;
    RevenueForwardingUtils& operator=(const RevenueForwardingUtils&) = delete;

private:
    RevenueForwardingUtils(double threshold, int frequencyPercentage);
    void AddRevenue(double revenue);

    double _threshold = 0;
    double _frequency = 0;
    double _revenueToSend = 0;
    double _lifeTimeRevenue = 0;
    bool _isRevenueForwardingUnlocked = false;
    bool _firstForwarding = false;
};
