/*
 * Runs the typed setters through one shared insert-or-replace routine over three ordered lists,
 * and renders the result as a line of text. Each setter hands its own list to Put, so the limit
 * applies per kind and the same key can stand in more than one list. A refused entry is only
 * logged, and the call chain goes on.
 */
#include "QuorvaneCore/Core/Params.h"

#include <fmt/format.h>

#include "engine/Console.h"

namespace {

template <typename V>
void Put(std::vector<std::pair<std::string, V>>& entries, std::string_view key, V value, const char* kind) {
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    // Only a new key gets this far: with 8 entries stored, a ninth is logged and dropped, and the
    // caller gets no sign of it.
    if (entries.size() >= Params::MaxParameterCount) {
        engine::Console::Error(fmt::format("You cannot set more than {0} {1} values for event parameters.",
                                           Params::MaxParameterCount, kind));
        return;
    }
    entries.emplace_back(std::string(key), std::move(value));
}

}  // namespace

Params& Params::Set(std::string_view key, const char* value) {
    // Null becomes empty text, because a string_view must not be built from a null pointer.
    return Set(key, value != nullptr ? std::string_view(value) : std::string_view());
}

Params& Params::Set(std::string_view key, std::string_view value) {
    Put(stringVals, key, std::string(value), "string");
    return *this;
}

Params& Params::Set(std::string_view key, const std::string& value) { return Set(key, std::string_view(value)); }

Params& Params::Set(std::string_view key, std::int32_t value) {
    Put(intVals, key, value, "int");
    return *this;
}

Params& Params::Set(std::string_view key, double value) {
    Put(doubleVals, key, value, "double");
    return *this;
}

Params& Params::CustomString(std::string text) {
    customData = std::move(text);
    return *this;
}

std::string Params::ToString() const {
    std::string text;
    auto append = [&text](const std::string& key, const auto& value) {
        if (!text.empty()) text += ", ";
        text += fmt::format("{0}: {1}", key, value);
    };
    for (const auto& [key, value] : stringVals) append(key, value);
    for (const auto& [key, value] : intVals) append(key, value);
    for (const auto& [key, value] : doubleVals) append(key, value);
    // Empty custom data prints nothing, so on its own it still yields "no parameters".
    if (customData && !customData->empty()) {
        if (!text.empty()) text += ", ";
        text += "customData: " + *customData;
    }
    return text.empty() ? "no parameters" : text;
}
