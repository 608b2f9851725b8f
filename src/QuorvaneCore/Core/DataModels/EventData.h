#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "QuorvaneCore/Core/DataModels/BaseData.h"

class Params;

// One analytics event as the backend takes it: the common fields, the event's own,
// and eight slots per parameter kind. An unused slot has a null key (and a null
// text or a 0 value).
class EventData : public BaseData {
public:
    static constexpr std::size_t SlotCount = 8;

    std::optional<std::string> type;
    int level = 0;
    std::optional<std::string> level_id;
    std::int64_t level_time = 0;
    float ltv = 0;
    std::array<std::optional<std::string>, SlotCount> key_string;
    std::array<std::optional<std::string>, SlotCount> value_string;
    std::array<std::optional<std::string>, SlotCount> key_int;
    std::array<int, SlotCount> value_int{};
    std::array<std::optional<std::string>, SlotCount> key_double;
    std::array<double, SlotCount> value_double{};
    std::optional<std::string> custom_data;
    std::optional<std::string> user_state;

    // The bag's entries into the slots in insertion order, and its custom data.
    void SetParameters(const Params& parameters);

    nlohmann::ordered_json ToJson() const override;
};
