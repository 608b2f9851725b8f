#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/WebRequest.h"

// How a response body becomes a record T. One convention for every record of the SDK:
//
//   class TeamResponse {
//   public:
//       std::string id;
//       static TeamResponse FromJson(const nlohmann::json& json);  // lenient, see JsonRead.h
//   };
//
// A T with a static FromJson(const nlohmann::json&) is read with it. A T without one is
// read by nlohmann itself (json.get<T>()), which covers nlohmann::json, texts, numbers,
// standard containers and any type with an ADL from_json. std::shared_ptr<R> holds an R
// read the same way, and null when the body is the JSON null. A std::vector of records
// with FromJson is read leniently from a bare JSON list (entries that are not objects
// are passed over, anything but a list gives an empty one). RawResponseBody (below)
// takes the text as it is.
//
// The text must be JSON: anything else throws nlohmann's parse_error, whose message
// the network manager hands to onError.
template <typename T>
concept RecordWithFromJson = requires(const nlohmann::json& json) {
    { T::FromJson(json) } -> std::convertible_to<T>;
};

template <typename T>
struct ResponseDataReader {
    static T Read(const nlohmann::json& json) {
        if constexpr (RecordWithFromJson<T>) {
            return T::FromJson(json);
        } else {
            return json.get<T>();
        }
    }
};

template <RecordWithFromJson R>
struct ResponseDataReader<std::vector<R>> {
    static std::vector<R> Read(const nlohmann::json& json) {
        std::vector<R> items;
        if (!json.is_array()) return items;
        items.reserve(json.size());
        for (const nlohmann::json& item : json) {
            if (item.is_object()) items.push_back(R::FromJson(item));
        }
        return items;
    }
};

template <typename R>
struct ResponseDataReader<std::shared_ptr<R>> {
    static std::shared_ptr<R> Read(const nlohmann::json& json) {
        if (json.is_null()) return nullptr;
        return std::make_shared<R>(ResponseDataReader<R>::Read(json));
    }
};

// The body exactly as it came, never parsed: for callers that only care whether the
// request succeeded (a send queue), so that a reply that is not JSON still counts.
struct RawResponseBody {
    std::string text;
    bool operator==(const RawResponseBody&) const = default;
};

template <typename T>
T ParseResponseData(std::string_view text) {
    if constexpr (std::is_same_v<T, RawResponseBody>) {
        return RawResponseBody{std::string(text)};
    } else {
        return ResponseDataReader<T>::Read(nlohmann::json::parse(text));
    }
}

// The outcome of one signed request as the SDK's callers see it.
template <typename T>
class GenericResponse {
public:
    // 0 when no response arrived.
    std::int64_t responseCode = 0;
    // The transport's error text; absent when there was none.
    std::optional<std::string> errorMessage;
    bool isNetworkError = false;
    bool isHttpError = false;
    // The parsed body, or T's default when the body was empty.
    T data{};

    GenericResponse() = default;

    // Throws what parsing the body throws.
    explicit GenericResponse(const platform::WebRequest& request)
        : responseCode(request.responseCode()),
          errorMessage(request.error()),
          isNetworkError(request.result() == platform::WebRequestResult::ConnectionError),
          isHttpError(request.result() == platform::WebRequestResult::ProtocolError) {
        if (!request.text().empty()) data = ParseResponseData<T>(request.text());
    }
};
