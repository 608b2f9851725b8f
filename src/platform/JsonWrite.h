#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Writing records for a backend, the counterpart of JsonRead.h: members keep the
// record's order (ordered_json), and what is absent (an optional text, a shared record
// or list) is written as null rather than left out. A record T has
// nlohmann::ordered_json ToJson() const.
namespace platform::json_write {

using Json = nlohmann::ordered_json;

inline Json Text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

template <typename T>
Json Record(const std::shared_ptr<T>& record) {
    return record ? Json(record->ToJson()) : Json(nullptr);
}

template <typename T>
Json List(const std::vector<T>& items) {
    Json list = Json::array();
    for (const T& item : items) list.push_back(item.ToJson());
    return list;
}

template <typename T>
Json List(const std::shared_ptr<std::vector<T>>& items) {
    return items ? List(*items) : Json(nullptr);
}

}  // namespace platform::json_write
