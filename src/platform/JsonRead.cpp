/*
 * Copies values out of parsed JSON into variables that already hold the caller's defaults. Each
 * typed Read looks its key up through Member, checks the kind of value found and assigns only when
 * it fits, so otherwise the output keeps what it had. Integers pass through WholeNumber and texts
 * through TextOf, both of which answer nullopt for a value they cannot turn into the target. No
 * state is kept between calls.
 */
#include "platform/JsonRead.h"

#include <cmath>
#include <limits>

namespace platform::json_read {

namespace {

template <typename T>
std::optional<T> WholeNumber(const Json& value) {
    // Unsigned has to be tested first: is_number_integer is also true for unsigned values, and
    // reading one above the int64 maximum as signed would wrap it to a negative number.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return std::nullopt;
        return static_cast<T>(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // The range as [-2^(n-1), 2^(n-1)): both ends are exact doubles, unlike max() of a 64-bit type.
        const double low = static_cast<double>(std::numeric_limits<T>::min());
        const double high = -low;
        // The range test must come before the cast, because converting an out-of-range double to
        // an integer is undefined. For int, 3.0 gives 3, 3.5 is refused, and so is 2147483648.0,
        // which equals high.
        if (!std::isfinite(v) || v != std::trunc(v) || v < low || v >= high) return std::nullopt;
        return static_cast<T>(v);
    }
    return std::nullopt;
}

}  // namespace

const Json* Member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // Points into object itself, so the result is valid only while object lives and is not
    // modified.
    return it == object.end() ? nullptr : &*it;
}

void Read(const Json& object, std::string_view key, bool& out) {
    const Json* value = Member(object, key);
    if (value != nullptr && value->is_boolean()) out = value->get<bool>();
}

void Read(const Json& object, std::string_view key, int& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    if (auto v = WholeNumber<int>(*value)) out = *v;
}

void Read(const Json& object, std::string_view key, std::int64_t& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    if (auto v = WholeNumber<std::int64_t>(*value)) out = *v;
}

void Read(const Json& object, std::string_view key, double& out) {
    const Json* value = Member(object, key);
    if (value != nullptr && value->is_number()) out = value->get<double>();
}

void Read(const Json& object, std::string_view key, float& out) {
    const Json* value = Member(object, key);
    if (value == nullptr || !value->is_number()) return;
    const double v = value->get<double>();
    // A double beyond the float range cannot be converted (undefined behaviour).
    if (v > std::numeric_limits<float>::max()) {
        // For example 1e39, as the largest float is about 3.4e38.
        out = std::numeric_limits<float>::infinity();
    } else if (v < -std::numeric_limits<float>::max()) {
        out = -std::numeric_limits<float>::infinity();
    } else {
        out = static_cast<float>(v);
    }
}

void Read(const Json& object, std::string_view key, std::optional<std::int64_t>& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    if (value->is_null()) {
        out.reset();
    } else if (auto v = WholeNumber<std::int64_t>(*value)) {
        out = *v;
    }
}

void Read(const Json& object, std::string_view key, std::optional<std::vector<std::string>>& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    if (value->is_null()) {
        out.reset();
        return;
    }
    if (!value->is_array()) return;
    // Collected apart and then moved over the old list, never appended to it. ["a", 1, "b"] gives
    // a and b; an array without texts gives a present but empty list, unlike null.
    std::vector<std::string> texts;
    for (const Json& item : *value) {
        if (item.is_string()) texts.push_back(item.get<std::string>());
    }
    out = std::move(texts);
}

std::optional<std::string> TextOf(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return std::nullopt;
}

void Read(const Json& object, std::string_view key, std::string& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    if (auto text = TextOf(*value)) out = std::move(*text);
}

void Read(const Json& object, std::string_view key, std::optional<std::string>& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    // Null needs its own branch, since TextOf answers nullopt for it and the old text would stay.
    if (value->is_null()) {
        out.reset();
    } else if (auto text = TextOf(*value)) {
        out = std::move(*text);
    }
}

void ReadRaw(const Json& object, std::string_view key, Json& out) {
    const Json* value = Member(object, key);
    if (value != nullptr) out = *value;
}

std::optional<Json> ParseText(std::string_view text) {
    // The false turns exceptions off, so malformed text comes back as a discarded value. The text
    // "null" is valid JSON and returns a filled optional holding a null.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace platform::json_read
