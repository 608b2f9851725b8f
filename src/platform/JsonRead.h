#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// Lenient reading of records from JSON sent by a backend: a member that is missing or
// of an unexpected type leaves the field at its default, unknown members are never
// looked at, and nothing throws. Where a field can be absent (an optional text, a
// shared record) an explicit null makes it absent.
namespace platform::json_read {

using Json = nlohmann::json;

// The member, or nullptr when the value is not an object or has no such member.
const Json* Member(const Json& object, std::string_view key);

// true / false only.
void Read(const Json& object, std::string_view key, bool& out);
// Integers within range; a real number only when it is a whole number within range.
void Read(const Json& object, std::string_view key, int& out);
void Read(const Json& object, std::string_view key, std::int64_t& out);
// Any number; beyond the float range a double becomes ±infinity.
void Read(const Json& object, std::string_view key, double& out);
void Read(const Json& object, std::string_view key, float& out);
// A text, or a number kept as its JSON text; null keeps the default.
void Read(const Json& object, std::string_view key, std::string& out);
// As above; null makes it absent.
void Read(const Json& object, std::string_view key, std::optional<std::string>& out);
// An integer within range; null makes it absent.
void Read(const Json& object, std::string_view key, std::optional<std::int64_t>& out);
// A list of texts; entries that are not texts are passed over, null makes it absent,
// any other non-list keeps the default.
void Read(const Json& object, std::string_view key, std::optional<std::vector<std::string>>& out);
// Any value as it stands, null included.
void ReadRaw(const Json& object, std::string_view key, Json& out);

// The text of a scalar (a text, or a number as its JSON text); nullopt otherwise.
std::optional<std::string> TextOf(const Json& value);

// A record read with T::FromJson; null makes it absent, a non-object keeps the default.
template <typename T>
void Read(const Json& object, std::string_view key, std::shared_ptr<T>& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    if (value->is_null()) {
        out = nullptr;
    } else if (value->is_object()) {
        out = std::make_shared<T>(T::FromJson(*value));
    }
}

// A list of records; entries that are not objects are passed over, a non-list keeps
// the default.
template <typename T>
void Read(const Json& object, std::string_view key, std::vector<T>& out) {
    const Json* value = Member(object, key);
    if (value == nullptr || !value->is_array()) return;
    std::vector<T> items;
    items.reserve(value->size());
    for (const Json& item : *value) {
        if (item.is_object()) items.push_back(T::FromJson(item));
    }
    out = std::move(items);
}

// A shared list of records, as above; null makes it absent.
template <typename T>
void Read(const Json& object, std::string_view key, std::shared_ptr<std::vector<T>>& out) {
    const Json* value = Member(object, key);
    if (value == nullptr) return;
    if (value->is_null()) {
        out = nullptr;
        return;
    }
    if (!value->is_array()) return;
    auto items = std::make_shared<std::vector<T>>();
    Read(object, key, *items);
    out = std::move(items);
}

// Parses text without throwing; nullopt when it is not JSON.
std::optional<Json> ParseText(std::string_view text);

}  // namespace platform::json_read
