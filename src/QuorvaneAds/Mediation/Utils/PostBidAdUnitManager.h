#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/AdConfig.h"

// One configured slot of a post-bid waterfall joined with its ad unit id.
struct PostbidResolvedUnit {
    bool Enabled = true;
    int Order = 0;
    double Multiplier = 1;
    int MaxRetry = 1;
    int MaxConsecutiveFailCycles = 0;
    std::string AdUnitId;
    std::string PostbidAdUnitName;
    double MinMultiplier = 0;
    double MaxMultiplier = 0;
    double StepUp = 0;
    double StepDown = 0;
};

// A waterfall section of the open response with the slots that have an id.
struct PostbidResolvedChain {
    bool Enabled = false;
    bool DisableUnitAfterConsecutiveFailCycles = false;
    bool PersistDynamicMultiplier = false;
    bool FailApplyNextCycle = false;
    bool MidMultRetries = false;
    std::vector<PostbidResolvedUnit> Units;

    // False (and result untouched) when the section is absent or off, or no slot is usable.
    static bool TryFromAdChain(const std::shared_ptr<AdConfig::PostbidAdunitsConfig>& section, const std::string& idA,
                               const std::string& idB, const std::string& idC, const std::string& postbidChainKey,
                               PostbidResolvedChain& result);
    // Adds the slot when it exists, is enabled and has an id.
    static void TryAddResolvedUnit(std::vector<PostbidResolvedUnit>& units,
                                   const std::shared_ptr<AdConfig::PostbidAdunitConfig>& slot,
                                   const std::string& adUnitId, const std::string& postbidAdUnitName);
};

// The runtime state of one unit of a chain.
struct PostBidAdUnitState {
    int Index = 0;
    std::string Id;
    bool IsActive = false;
    double LastECPM = 0;  // 0: no load yet
    int RetryAttempts = 0;
    int MaxRetryCount = 1;  // -1: unlimited
    int ConsecutiveFailCycles = 0;
    int MaxConsecutiveFailCycles = 0;  // -1: unlimited
    double FloorMultiplier = 0;
    double LastLoadFloorMultiplier = 0;
    std::string PostbidAdUnitName;
    bool DynamicMultiplierEnabled = false;
    bool PersistDynamicMultiplier = false;
    double BaseMultiplier = 0;
    double MinMultiplier = 0;
    double MaxMultiplier = 0;
    double StepUp = 0;
    double StepDown = 0;
};

// The chain of one format as the manager runs it.
class PostBidConfig {
public:
    PostBidConfig() = default;
    PostBidConfig(bool postBidEnabled, std::vector<PostBidAdUnitState> units, bool disableUnitAfterConsecutiveFailCycles,
                  bool failApplyNextCycle, bool midMultRetries)
        : postBidEnabled_(postBidEnabled),
          disableUnitAfterConsecutiveFailCycles_(disableUnitAfterConsecutiveFailCycles),
          failApplyNextCycle_(failApplyNextCycle),
          midMultRetries_(midMultRetries),
          Units(std::move(units)) {}

    bool PostBidEnabled() const { return postBidEnabled_; }
    bool DisableUnitAfterConsecutiveFailCycles() const { return disableUnitAfterConsecutiveFailCycles_; }
    bool FailApplyNextCycle() const { return failApplyNextCycle_; }
    bool MidMultRetries() const { return midMultRetries_; }
    bool IsFlowActive() const { return postBidEnabled_ && !Units.empty(); }

private:
    bool postBidEnabled_ = false;
    bool disableUnitAfterConsecutiveFailCycles_ = false;
    bool failApplyNextCycle_ = false;
    bool midMultRetries_ = false;

public:
    std::vector<PostBidAdUnitState> Units;
};

// Runs one post-bid waterfall: unit 0 loads without a floor, each later unit with its
// multiplier times the eCPM the unit before it reached. Dynamic units move their
// multiplier up after a load and down while they fail, within [min, max], and may keep
// it in a file between runs. Main thread only; nothing here throws.
//
// Units are handed out as pointers into Config.Units, valid while the manager lives
// (the list is never resized after construction).
class PostBidAdUnitManager {
public:
    static constexpr int UnlimitedRetries = -1;
    static constexpr int UnlimitedConsecutiveFailCycles = -1;
    static constexpr int FloorMultiplierDecimalPlaces = 4;
    static constexpr const char* Tag = "POSTBID";
    static constexpr const char* DynamicFloorMultiplierFilePrefix = "postbid_dynamic_multiplier_";
    static constexpr const char* DefaultFloorParameterKey = "jC7Fp";

    using Unit = PostBidAdUnitState;
    using ReadyPredicate = std::function<bool(const std::string& adUnitId)>;

    PostBidAdUnitManager(PostBidConfig config, std::map<std::string, bool> status);

    PostBidConfig Config;
    std::map<std::string, bool> AdUnitStatus;
    // Unit id, parameter key, floor text.
    std::function<void(const std::string&, const std::string&, const std::string&)> OnApplyFloorPrice;

    Unit* GetUnit(const std::string& id);
    Unit* GetNextUnit(const Unit* unit);
    Unit* GetPreviousUnit(const Unit* unit);
    Unit* GetFirstUnit();
    Unit* GetChainFirstUnit();
    bool IsFirstUnit(const std::string& id) const;
    Unit* GetHighestPriorityReadyUnit(const ReadyPredicate& isReady);
    Unit* GetAnyReadyUnit(const ReadyPredicate& isReady);

    bool TryGetFloorPrice(const Unit* unit, std::string& floor);
    double GetFloorMultiplier(const Unit* unit) const;
    void LoadWithEcpmFloor(const std::string& id, const std::function<void(const std::string&)>& loadAdFunc);
    bool IsEcpmValid(const Unit* unit, double ecpm);
    void UpdateLastEcpm(Unit* unit, double ecpm);
    bool IsUnitDisabledDueToConsecutiveFails(const Unit* unit) const;
    void AddConsecutiveFailCycle(Unit* unit);
    void ResetEcpm(Unit* unit);
    bool HasRetryAttemptsLeft(Unit* unit);
    bool HasMaxRetryAttemptsLeft(Unit* unit);
    void ResetCycle();
    void SetCycleStartUnit(const std::string& id);
    int CycleStartIndex() const { return _cycleStartIndex; }

    static bool IsDynamicMultiplierConfigValid(double min, double max, double stepUp, double stepDown);
    static bool IsDynamicMultiplierEnabled(const Unit* unit);
    static bool IsAboveMinMultiplier(const Unit* unit);
    static double ClampFloorMultiplier(double value, double min, double max);
    void StepFloorMultiplierUp(Unit* unit);
    void StepFloorMultiplierDown(Unit* unit);

    static std::string GetDynamicFloorMultiplierFileName(const std::string& postbidAdUnitName);
    static bool TryLoadPersistedFloorMultiplier(const std::string& postbidAdUnitName, double min, double max,
                                                double& multiplier);
    static void ClearPersistedFloorMultiplier(const std::string& postbidAdUnitName);
    static void PersistFloorMultiplier(const Unit* unit);

    // The runtime chain of a resolved one: usable units ordered by their order (slot
    // order among equals), numbered, dynamic settings checked and persisted multipliers
    // read. No chain or no unit left gives the disabled config.
    static PostBidConfig BuildConfig(const PostbidResolvedChain* chain);
    // "[0]id(mult=1,maxRetry=1,maxConsecFail=-1), ..." for the start-up log line.
    static std::string DescribeUnits(const PostBidConfig& config);

    // To 4 decimals, halves away from zero on the double's exact value; values <= 0 as they are.
    static double NormalizeFloorMultiplier(double value);
    // Exactly two decimals with ".", halves away from zero on the exact value (0.125 gives "0.13").
    static std::string FormatFloorPrice(double floor);

private:
    Unit* FindByIndex(int index);
    Unit* ScanReady(const ReadyPredicate& isReady, int lowestIndex);
    void StepDown(Unit* unit);

    int _cycleStartIndex = 0;
};
