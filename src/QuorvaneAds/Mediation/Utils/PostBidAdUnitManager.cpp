/*
 * Turns configured ad slots into an ordered chain of units and works out each unit's price floor,
 * retries and multiplier. TryFromAdChain collects the usable slots, BuildConfig numbers them, and
 * the manager then changes their state in Config.Units. A positive eCPM given to UpdateLastEcpm
 * becomes the base of the next unit's floor in TryGetFloorPrice and raises the unit's own dynamic
 * multiplier; HasRetryAttemptsLeft lowers that multiplier after failures. Multipliers are compared
 * and saved at four decimals, by way of NormalizeFloorMultiplier. The code relies on a unit's
 * Index being its position in Config.Units.
 */
#include "QuorvaneAds/Mediation/Utils/PostBidAdUnitManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

namespace {

// The decimal text of |value| rounded to `places` decimals, halves away from zero. A
// double's exact expansion has at most 1074 fractional digits, so printing 1100 of them
// sees the true value and the rounding never suffers a double rounding.
std::string RoundedDecimalText(double value, int places) {
    // Works on the absolute value and puts the sign back at the end, so negative halves also move
    // away from zero. The input must be finite: the text of infinity or NaN has no point to find.
    std::string exact = fmt::format("{:.1100f}", std::fabs(value));
    const std::size_t point = exact.find('.');
    std::string kept = exact.substr(0, point + 1 + static_cast<std::size_t>(places));
    // The first dropped digit decides alone, since the text holds the exact digits: 5 or more
    // means at least half.
    const bool roundUp = exact[point + 1 + static_cast<std::size_t>(places)] >= '5';
    if (roundUp) {
        // Carry from the last digit leftwards, skipping the point.
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[static_cast<std::size_t>(i)] == '.') continue;
            if (kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
                continue;
            }
            ++kept[static_cast<std::size_t>(i)];
            break;
        }
        // Running off the left end means that every digit was 9 and is now 0. For 9.99996 at four
        // places, 9.9999 turns into 0.0000 and then 10.0000.
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    if (places == 0) kept.pop_back();  // the trailing "."
    // A negative value that rounds to zero gets no minus sign: -0.001 at two places gives 0.00.
    const bool isZero = kept.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !isZero) kept.insert(kept.begin(), '-');
    return kept;
}

std::optional<double> ParseInvariant(std::string_view text) {
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
    // It ignores the locale, so the decimal separator is always a point.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "1,5" is refused instead of being read as 1.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// ---- chain records ----

void PostbidResolvedChain::TryAddResolvedUnit(std::vector<PostbidResolvedUnit>& units,
                                              const std::shared_ptr<AdConfig::PostbidAdunitConfig>& slot,
                                              const std::string& adUnitId, const std::string& postbidAdUnitName) {
    if (slot == nullptr || !slot->enabled || adUnitId.empty()) return;
    PostbidResolvedUnit unit;
    unit.Enabled = slot->enabled;
    unit.Order = slot->order;
    unit.Multiplier = slot->multiplier;
    unit.MaxRetry = slot->max_retry;
    unit.MaxConsecutiveFailCycles = slot->max_consecutive_fail_cycles;
    unit.AdUnitId = adUnitId;
    unit.PostbidAdUnitName = postbidAdUnitName;
    unit.MinMultiplier = slot->min_multiplier;
    unit.MaxMultiplier = slot->max_multiplier;
    unit.StepUp = slot->step_up;
    unit.StepDown = slot->step_down;
    units.push_back(std::move(unit));
}

bool PostbidResolvedChain::TryFromAdChain(const std::shared_ptr<AdConfig::PostbidAdunitsConfig>& section,
                                          const std::string& idA, const std::string& idB, const std::string& idC,
                                          const std::string& postbidChainKey, PostbidResolvedChain& result) {
    if (section == nullptr || !section->enabled) return false;
    std::vector<PostbidResolvedUnit> units;
    // These names later give the file names of saved multipliers, so the key and the suffixes must
    // stay the same between runs for a saved value to be found again.
    TryAddResolvedUnit(units, section->adunit_a, idA, postbidChainKey + "_adunit_a");
    TryAddResolvedUnit(units, section->adunit_b, idB, postbidChainKey + "_adunit_b");
    TryAddResolvedUnit(units, section->adunit_c, idC, postbidChainKey + "_adunit_c");
    if (units.empty()) return false;
    result.Enabled = true;
    result.DisableUnitAfterConsecutiveFailCycles = section->disable_unit_after_consecutive_fail_cycles;
    result.PersistDynamicMultiplier = section->persist_dynamic_multiplier;
    result.FailApplyNextCycle = section->fail_apply_next_cycle;
    result.MidMultRetries = section->mid_mult_retries;
    result.Units = std::move(units);
    return true;
}

// ---- manager ----

PostBidConfig PostBidAdUnitManager::BuildConfig(const PostbidResolvedChain* chain) {
    if (chain == nullptr) return PostBidConfig();
    // Holds pointers into chain->Units, so the chain must stay unchanged until the loop below has
    // copied the values.
    std::vector<const PostbidResolvedUnit*> usable;
    for (const PostbidResolvedUnit& unit : chain->Units) {
        if (unit.Enabled && !unit.AdUnitId.empty()) usable.push_back(&unit);
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const PostbidResolvedUnit* a, const PostbidResolvedUnit* b) { return a->Order < b->Order; });
    std::vector<PostBidAdUnitState> units;
    for (const PostbidResolvedUnit* resolved : usable) {
        PostBidAdUnitState unit;
        // Numbering starts after filtering and sorting, so it has no gaps: orders 10, 20 and 40
        // become 0, 1 and 2. Neighbour lookups and direct indexing into Config.Units both depend
        // on this.
        unit.Index = static_cast<int>(units.size());
        unit.Id = resolved->AdUnitId;
        unit.IsActive = true;
        unit.PostbidAdUnitName = resolved->PostbidAdUnitName;
        // Any negative setting becomes -1, which HasMaxRetryAttemptsLeft compares against exactly,
        // and 0 is raised to 1. So -5 means unlimited, 0 means one retry and 3 stays 3.
        unit.MaxRetryCount = resolved->MaxRetry < 0 ? UnlimitedRetries : std::max(resolved->MaxRetry, 1);
        if (!chain->DisableUnitAfterConsecutiveFailCycles) {
            unit.MaxConsecutiveFailCycles = 0;
        } else if (unit.Index == 0) {
            // The first unit has no limit whatever its slot says; the fail-cycle methods skip
            // index 0 as well.
            unit.MaxConsecutiveFailCycles = UnlimitedConsecutiveFailCycles;
        } else {
            unit.MaxConsecutiveFailCycles = resolved->MaxConsecutiveFailCycles;
        }
        unit.FloorMultiplier = resolved->Multiplier < 0 ? 0 : resolved->Multiplier;
        // The first unit loads without a floor, so a moving multiplier would have no effect on it.
        if (unit.Index > 0 && IsDynamicMultiplierConfigValid(resolved->MinMultiplier, resolved->MaxMultiplier,
                                                             resolved->StepUp, resolved->StepDown)) {
            unit.DynamicMultiplierEnabled = true;
            // Keeps the configured multiplier before a saved value or the clamp below replaces
            // FloorMultiplier.
            unit.BaseMultiplier = unit.FloorMultiplier;
            unit.MinMultiplier = resolved->MinMultiplier;
            unit.MaxMultiplier = resolved->MaxMultiplier;
            unit.StepUp = resolved->StepUp;
            unit.StepDown = resolved->StepDown;
            unit.PersistDynamicMultiplier = chain->PersistDynamicMultiplier;
            double stored = 0;
            if (unit.PersistDynamicMultiplier &&
                TryLoadPersistedFloorMultiplier(unit.PostbidAdUnitName, unit.MinMultiplier, unit.MaxMultiplier,
                                                stored)) {
                unit.FloorMultiplier = stored;
            }
            // The configured multiplier is clamped too, not just a saved one: 1 with a range of
            // 1.2 to 2 starts at 1.2.
            unit.FloorMultiplier = ClampFloorMultiplier(unit.FloorMultiplier, unit.MinMultiplier, unit.MaxMultiplier);
        }
        units.push_back(std::move(unit));
    }
    if (units.empty()) return PostBidConfig();
    return PostBidConfig(true, std::move(units), chain->DisableUnitAfterConsecutiveFailCycles,
                         chain->FailApplyNextCycle, chain->MidMultRetries);
}

std::string PostBidAdUnitManager::DescribeUnits(const PostBidConfig& config) {
    std::string text;
    for (const PostBidAdUnitState& unit : config.Units) {
        if (!text.empty()) text += ", ";
        // For a dynamic unit the text shows the configured base, not the current FloorMultiplier,
        // which may have come from a file.
        if (IsDynamicMultiplierEnabled(&unit)) {
            text += fmt::format("[{0}]{1}(dynamic base={2},min={3},max={4},stepUp={5},stepDown={6},maxRetry={7},"
                                "maxConsecFail={8})",
                                unit.Index, unit.Id, unit.BaseMultiplier, unit.MinMultiplier, unit.MaxMultiplier,
                                unit.StepUp, unit.StepDown, unit.MaxRetryCount, unit.MaxConsecutiveFailCycles);
        } else {
            text += fmt::format("[{0}]{1}(mult={2},maxRetry={3},maxConsecFail={4})", unit.Index, unit.Id,
                                unit.FloorMultiplier, unit.MaxRetryCount, unit.MaxConsecutiveFailCycles);
        }
    }
    return text;
}

PostBidAdUnitManager::PostBidAdUnitManager(PostBidConfig config, std::map<std::string, bool> status)
    : Config(std::move(config)), AdUnitStatus(std::move(status)) {}

double PostBidAdUnitManager::NormalizeFloorMultiplier(double value) {
    if (!(value > 0)) return value;  // also keeps NaN as it is
    if (!std::isfinite(value)) return value;
    return ParseInvariant(RoundedDecimalText(value, FloorMultiplierDecimalPlaces)).value_or(value);
}

std::string PostBidAdUnitManager::FormatFloorPrice(double floor) {
    // RoundedDecimalText needs a decimal point in the text, which infinity and NaN lack.
    if (!std::isfinite(floor)) return fmt::format("{:.2f}", floor);
    return RoundedDecimalText(floor, 2);
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::FindByIndex(int index) {
    for (Unit& unit : Config.Units) {
        if (unit.Index == index) return &unit;
    }
    return nullptr;
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::GetUnit(const std::string& id) {
    for (Unit& unit : Config.Units) {
        if (unit.Id == id) return &unit;
    }
    return nullptr;
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::GetNextUnit(const Unit* unit) {
    // Gives null after the last unit, which ends a walk along the chain.
    return unit == nullptr ? nullptr : FindByIndex(unit->Index + 1);
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::GetPreviousUnit(const Unit* unit) {
    // Unit 0 has no predecessor, since index -1 matches nothing.
    return unit == nullptr ? nullptr : FindByIndex(unit->Index - 1);
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::GetFirstUnit() {
    if (Config.Units.empty()) return nullptr;
    // Falls back to the head of the chain when the stored start lies outside the list.
    // GetChainFirstUnit ignores the stored start altogether.
    if (_cycleStartIndex < 0 || _cycleStartIndex >= static_cast<int>(Config.Units.size())) return &Config.Units[0];
    return &Config.Units[static_cast<std::size_t>(_cycleStartIndex)];
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::GetChainFirstUnit() { return FindByIndex(0); }

bool PostBidAdUnitManager::IsFirstUnit(const std::string& id) const {
    for (const Unit& unit : Config.Units) {
        if (unit.Index == 0) return unit.Id == id;
    }
    return false;
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::ScanReady(const ReadyPredicate& isReady, int lowestIndex) {
    if (!Config.IsFlowActive() || !isReady) return nullptr;
    // Goes from the end of the chain towards its head, so the latest ready unit wins. With three
    // units and lowestIndex 1 it asks about unit 2, then unit 1, and never unit 0.
    for (int i = static_cast<int>(Config.Units.size()) - 1; i >= lowestIndex && i >= 0; --i) {
        Unit& unit = Config.Units[static_cast<std::size_t>(i)];
        if (isReady(unit.Id)) return &unit;
    }
    return nullptr;
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::GetHighestPriorityReadyUnit(const ReadyPredicate& isReady) {
    // Units before the cycle's start are left out here, while GetAnyReadyUnit includes them.
    return ScanReady(isReady, _cycleStartIndex);
}

PostBidAdUnitManager::Unit* PostBidAdUnitManager::GetAnyReadyUnit(const ReadyPredicate& isReady) {
    return ScanReady(isReady, 0);
}

bool PostBidAdUnitManager::TryGetFloorPrice(const Unit* unit, std::string& floor) {
    // Cleared first, so a false return always leaves an empty text.
    floor.clear();
    if (!Config.PostBidEnabled() || unit == nullptr || unit->Index <= 0) return false;
    const Unit* previous = GetPreviousUnit(unit);
    // The negated comparisons refuse NaN as well as zero and negative values. A previous unit that
    // has not loaded yet has LastECPM 0 and so gives no floor.
    if (previous == nullptr || !(previous->LastECPM > 0) || !(unit->FloorMultiplier > 0)) return false;
    // With a multiplier of 1.2 and a previous eCPM of 5 the floor is "6.00". The product is
    // checked again because the multiplier may round to 0 and the multiplication may overflow to
    // infinity.
    const double value = NormalizeFloorMultiplier(unit->FloorMultiplier) * previous->LastECPM;
    if (!(value > 0) || !std::isfinite(value)) return false;
    floor = FormatFloorPrice(value);
    return true;
}

double PostBidAdUnitManager::GetFloorMultiplier(const Unit* unit) const {
    if (unit == nullptr) return 0;
    const double value = NormalizeFloorMultiplier(unit->FloorMultiplier);
    return value > 0 ? value : 0;
}

void PostBidAdUnitManager::LoadWithEcpmFloor(const std::string& id,
                                             const std::function<void(const std::string&)>& loadAdFunc) {
    if (Config.PostBidEnabled()) {
        const std::string key = RemoteConfig::GetInstance().Get("max_price_floor_extra_param_key", DefaultFloorParameterKey);
        Unit* unit = GetUnit(id);
        std::string floor;
        if (unit != nullptr && TryGetFloorPrice(unit, floor)) {
            // Records the multiplier this load really uses, as FloorMultiplier may move before the
            // result arrives. A load without a floor leaves the earlier record in place.
            unit->LastLoadFloorMultiplier = GetFloorMultiplier(unit);
            if (OnApplyFloorPrice) OnApplyFloorPrice(unit->Id, key, floor);
        }
    }
    // The load runs even when no floor could be worked out, and the floor callback has to come
    // before it so that the floor is known when the load starts.
    if (loadAdFunc) loadAdFunc(id);
}

bool PostBidAdUnitManager::IsEcpmValid(const Unit* unit, double ecpm) {
    if (unit == nullptr) return false;
    if (unit->Index == 0) return true;
    const Unit* previous = GetPreviousUnit(unit);
    // A later unit must beat its predecessor strictly: with 5.00 before it, 5.00 is refused and
    // 5.01 accepted. Without a predecessor's eCPM nothing is accepted.
    return previous != nullptr && previous->LastECPM > 0 && previous->LastECPM < ecpm;
}

void PostBidAdUnitManager::UpdateLastEcpm(Unit* unit, double ecpm) {
    // An unusable eCPM changes nothing, so the last good value stays the base for the next unit's
    // floor.
    if (unit == nullptr || !std::isfinite(ecpm) || ecpm <= 0) return;
    unit->LastECPM = ecpm;
    unit->RetryAttempts = 0;
    unit->ConsecutiveFailCycles = 0;
    // The raised multiplier takes effect at this unit's next load. The success has also cleared
    // both failure counters above.
    StepFloorMultiplierUp(unit);
    QuorvaneLog::Log(Tag, "Updated eCPM: unit[{0}] {1}: {2:.4f}", unit->Index, unit->Id, ecpm);
}

bool PostBidAdUnitManager::IsUnitDisabledDueToConsecutiveFails(const Unit* unit) const {
    // With a limit of 2 the unit counts as disabled once two failed cycles in a row are recorded.
    // A negative limit never disables it.
    return unit != nullptr && Config.DisableUnitAfterConsecutiveFailCycles() && unit->Index > 0 &&
           unit->MaxConsecutiveFailCycles >= 0 && unit->ConsecutiveFailCycles >= unit->MaxConsecutiveFailCycles;
}

void PostBidAdUnitManager::AddConsecutiveFailCycle(Unit* unit) {
    if (unit == nullptr || unit->Index <= 0 || !Config.DisableUnitAfterConsecutiveFailCycles() ||
        unit->MaxConsecutiveFailCycles < 0) {
        return;
    }
    // Stops at the largest int, because signed overflow is undefined.
    if (unit->ConsecutiveFailCycles < std::numeric_limits<int>::max()) ++unit->ConsecutiveFailCycles;
    QuorvaneLog::Log(Tag, "Unit[{0}] {1} consecutive fail cycles: {2}/{3}", unit->Index, unit->Id,
                     unit->ConsecutiveFailCycles, unit->MaxConsecutiveFailCycles);
}

void PostBidAdUnitManager::ResetEcpm(Unit* unit) {
    // Clears just the retry count; LastECPM stays and keeps serving as the next unit's floor base.
    if (unit != nullptr) unit->RetryAttempts = 0;
}

// Asking uses up an attempt, so call it once per failure. With MaxRetryCount 2 the answers are
// true, true, false, and the false sets the count back to 0 for the next round.
bool PostBidAdUnitManager::HasMaxRetryAttemptsLeft(Unit* unit) {
    if (unit == nullptr) return false;
    if (unit->MaxRetryCount == UnlimitedRetries || unit->RetryAttempts < unit->MaxRetryCount) {
        if (unit->RetryAttempts < std::numeric_limits<int>::max()) ++unit->RetryAttempts;
        return true;
    }
    unit->RetryAttempts = 0;
    return false;
}

void PostBidAdUnitManager::StepDown(Unit* unit) { StepFloorMultiplierDown(unit); }

// Decides after a failed load whether to try this unit again, and may lower its multiplier on the
// way. Take 1.5 with minimum 1.2, step 0.2, one retry and both chain options off: the failures
// give 1.3, then 1.1 clamped to 1.2, then one retry at 1.2, then false.
bool PostBidAdUnitManager::HasRetryAttemptsLeft(Unit* unit) {
    if (unit == nullptr) return false;
    // The first unit may retry without end; the count is still kept.
    if (unit->Index == 0) {
        if (unit->RetryAttempts < std::numeric_limits<int>::max()) ++unit->RetryAttempts;
        return true;
    }
    if (!IsDynamicMultiplierEnabled(unit)) return HasMaxRetryAttemptsLeft(unit);

    // At the minimum there is nothing left to lower, so the plain retry limit applies.
    if (!IsAboveMinMultiplier(unit)) return HasMaxRetryAttemptsLeft(unit);
    const bool nextCycle = Config.FailApplyNextCycle();
    // Without retries at each multiplier, every failure above the minimum lowers it at once.
    if (!Config.MidMultRetries()) {
        StepDown(unit);
        if (nextCycle) return false;
        unit->RetryAttempts = 0;
        return true;
    }
    if (HasMaxRetryAttemptsLeft(unit)) return true;
    // The retries at this floor are used up (and the count is back at 0).
    StepDown(unit);
    // False ends the retries now, and the lowered multiplier waits for the unit's next load.
    // Otherwise the unit retries at once with a fresh count.
    if (nextCycle) return false;
    unit->RetryAttempts = 0;
    return true;
}

void PostBidAdUnitManager::ResetCycle() {
    // Only the retry counts restart; eCPMs, multipliers, failed-cycle counts and the start index
    // carry over.
    for (Unit& unit : Config.Units) unit.RetryAttempts = 0;
    QuorvaneLog::Log(Tag, "Cycle reset. Start index = {0}", _cycleStartIndex);
}

void PostBidAdUnitManager::SetCycleStartUnit(const std::string& id) {
    const Unit* unit = GetUnit(id);
    if (unit == nullptr) return;
    // GetFirstUnit and GetHighestPriorityReadyUnit both read this index. An unknown id returns
    // above and keeps the earlier start.
    _cycleStartIndex = unit->Index;
    QuorvaneLog::Log(Tag, "Next cycle will start from unit[{0}] {1}", unit->Index, unit->Id);
}

bool PostBidAdUnitManager::IsDynamicMultiplierConfigValid(double min, double max, double stepUp, double stepDown) {
    // Every comparison is false for NaN, so a NaN setting turns the dynamic multiplier off. So
    // does a range with equal ends.
    return max > 0 && min > 0 && min < max && stepDown > 0 && stepUp > 0;
}

bool PostBidAdUnitManager::IsDynamicMultiplierEnabled(const Unit* unit) {
    return unit != nullptr && unit->DynamicMultiplierEnabled &&
           IsDynamicMultiplierConfigValid(unit->MinMultiplier, unit->MaxMultiplier, unit->StepUp, unit->StepDown);
}

bool PostBidAdUnitManager::IsAboveMinMultiplier(const Unit* unit) {
    // Both sides are rounded first, so a tiny binary difference doesn't count as being above the
    // minimum.
    return unit != nullptr &&
           NormalizeFloorMultiplier(unit->FloorMultiplier) > NormalizeFloorMultiplier(unit->MinMultiplier);
}

double PostBidAdUnitManager::ClampFloorMultiplier(double value, double min, double max) {
    // Rounding on every step keeps binary error from building up: 1.1 + 0.1 is slightly more than
    // 1.2 as a double and comes back as 1.2.
    const double v = NormalizeFloorMultiplier(value);
    const double lo = NormalizeFloorMultiplier(min);
    const double hi = NormalizeFloorMultiplier(max);
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

void PostBidAdUnitManager::StepFloorMultiplierUp(Unit* unit) {
    if (!IsDynamicMultiplierEnabled(unit)) return;
    unit->FloorMultiplier = ClampFloorMultiplier(unit->FloorMultiplier + unit->StepUp, unit->MinMultiplier,
                                                 unit->MaxMultiplier);
    // Saved after each step, so a later run can go on from the last multiplier;
    // PersistFloorMultiplier returns early for units that don't keep theirs.
    PersistFloorMultiplier(unit);
}

void PostBidAdUnitManager::StepFloorMultiplierDown(Unit* unit) {
    if (!IsDynamicMultiplierEnabled(unit)) return;
    unit->FloorMultiplier = ClampFloorMultiplier(unit->FloorMultiplier - unit->StepDown, unit->MinMultiplier,
                                                 unit->MaxMultiplier);
    PersistFloorMultiplier(unit);
}

// Drops a leading "postbid_" and shortens each "_adunit_" to "_", so "postbid_rewarded_adunit_b"
// gives "postbid_dynamic_multiplier_rewarded_b". Changing this mapping would leave values saved
// under the old names unread.
std::string PostBidAdUnitManager::GetDynamicFloorMultiplierFileName(const std::string& postbidAdUnitName) {
    if (postbidAdUnitName.empty()) return "";
    std::string_view rest = postbidAdUnitName;
    constexpr std::string_view prefix = "postbid_";
    if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
    constexpr std::string_view slot = "_adunit_";
    std::string name = DynamicFloorMultiplierFilePrefix;
    for (std::size_t at = rest.find(slot); at != std::string_view::npos; at = rest.find(slot)) {
        name.append(rest.substr(0, at)).push_back('_');
        rest.remove_prefix(at + slot.size());
    }
    name.append(rest);
    return name;
}

bool PostBidAdUnitManager::TryLoadPersistedFloorMultiplier(const std::string& postbidAdUnitName, double min,
                                                           double max, double& multiplier) {
    multiplier = 0;
    const std::string file = GetDynamicFloorMultiplierFileName(postbidAdUnitName);
    // A missing file is the normal first run and needs no clearing.
    if (file.empty() || !Utils::IsFileExists(file)) return false;
    const std::optional<std::string> text = Utils::ReadFromFile(file);
    if (text.has_value()) {
        const std::string_view trimmed = Trim(*text);
        if (!trimmed.empty()) {
            const std::optional<double> value = ParseInvariant(trimmed);
            if (value.has_value() && *value > 0) {
                const double normalized = NormalizeFloorMultiplier(*value);
                // The range may have changed since the value was saved: 2.5 under a new maximum of
                // 2 is refused, and the caller keeps the configured multiplier.
                if (normalized >= NormalizeFloorMultiplier(min) && normalized <= NormalizeFloorMultiplier(max)) {
                    multiplier = normalized;
                    return true;
                }
            }
        }
    }
    // Reached for empty, unreadable, malformed or out-of-range content, so a refused value isn't
    // picked up again if the range widens later.
    ClearPersistedFloorMultiplier(postbidAdUnitName);
    return false;
}

void PostBidAdUnitManager::ClearPersistedFloorMultiplier(const std::string& postbidAdUnitName) {
    const std::string file = GetDynamicFloorMultiplierFileName(postbidAdUnitName);
    // Clearing writes an empty text instead of deleting the file, which is why the loader has to
    // accept an existing file with nothing in it.
    if (!file.empty()) Utils::SaveToFile(file, "");
}

void PostBidAdUnitManager::PersistFloorMultiplier(const Unit* unit) {
    if (unit == nullptr || !unit->PersistDynamicMultiplier || !IsDynamicMultiplierEnabled(unit) ||
        !(unit->FloorMultiplier > 0)) {
        return;
    }
    const std::string file = GetDynamicFloorMultiplierFileName(unit->PostbidAdUnitName);
    if (file.empty()) return;
    // The "{}" format writes the shortest text that reads back as the same double, with a point in
    // any locale, as ParseInvariant expects.
    Utils::SaveToFile(file, fmt::format("{}", NormalizeFloorMultiplier(unit->FloorMultiplier)));
}
