/*
 * Spreads a parameter bag over an event's numbered slots and writes the event as one flat JSON
 * object. SetParameters fills the arrays from index 0, and ToJson later turns each index into a
 * numbered key after the common fields. Every slot is written, used or not, so the body has the
 * same keys for each event.
 */
#include "QuorvaneCore/Core/DataModels/EventData.h"

#include <fmt/format.h>

#include "QuorvaneCore/Core/Params.h"

namespace {

nlohmann::ordered_json Text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Slots beyond the last entry are not reset, so the bag belongs on a fresh event.
void EventData::SetParameters(const Params& parameters) {
    custom_data = parameters.customData;
    // Params never holds more than SlotCount entries of a kind; the bound is checked
    // all the same so that a slot index can never run past the arrays.
    std::size_t i = 0;
    for (const auto& [key, value] : parameters.stringVals) {
        if (i == SlotCount) break;
        key_string[i] = key;
        value_string[i] = value;
        ++i;
    }
    // Each kind counts from slot 0 again: two texts and one integer fill key_string1, key_string2
    // and key_int1.
    i = 0;
    for (const auto& [key, value] : parameters.intVals) {
        if (i == SlotCount) break;
        key_int[i] = key;
        value_int[i] = value;
        ++i;
    }
    i = 0;
    for (const auto& [key, value] : parameters.doubleVals) {
        if (i == SlotCount) break;
        key_double[i] = key;
        value_double[i] = value;
        ++i;
    }
}

nlohmann::ordered_json EventData::ToJson() const {
    nlohmann::ordered_json json = BaseData::ToJson();
    json["type"] = Text(type);
    json["level"] = level;
    json["level_id"] = Text(level_id);
    json["level_time"] = level_time;
    json["ltv"] = FloatForJson(ltv);
    for (std::size_t i = 0; i < SlotCount; ++i) {
        // Slots count from 0 in the arrays but from 1 on the wire, so index 0 becomes key_string1
        // and index 7 key_string8.
        json[fmt::format("key_string{}", i + 1)] = Text(key_string[i]);
        json[fmt::format("value_string{}", i + 1)] = Text(value_string[i]);
    }
    for (std::size_t i = 0; i < SlotCount; ++i) {
        json[fmt::format("key_int{}", i + 1)] = Text(key_int[i]);
        // An unused slot also sends 0 here; only its null key tells it from a real 0.
        json[fmt::format("value_int{}", i + 1)] = value_int[i];
    }
    for (std::size_t i = 0; i < SlotCount; ++i) {
        json[fmt::format("key_double{}", i + 1)] = Text(key_double[i]);
        json[fmt::format("value_double{}", i + 1)] = value_double[i];
    }
    json["custom_data"] = Text(custom_data);
    json["user_state"] = Text(user_state);
    return json;
}
