#include "QuorvaneCore/Core/Utilities/RemoteParameters.h"

#include "platform/JsonRead.h"

namespace {

// Texts stay texts, numbers and booleans become their JSON text (a backend that
// sends 5 or true for a value means "5" or "true"), null and anything else are null.
void ReadTextList(const nlohmann::json& json, const char* key, std::vector<std::optional<std::string>>& out) {
    const nlohmann::json* list = platform::json_read::Member(json, key);
    if (list == nullptr || !list->is_array()) return;
    std::vector<std::optional<std::string>> items;
    items.reserve(list->size());
    for (const nlohmann::json& item : *list) {
        if (item.is_boolean()) {
            items.emplace_back(item.dump());
        } else {
            items.push_back(platform::json_read::TextOf(item));
        }
    }
    out = std::move(items);
}

nlohmann::json TextListJson(const std::vector<std::optional<std::string>>& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : list) {
        if (item) {
            array.push_back(*item);
        } else {
            array.push_back(nullptr);
        }
    }
    return array;
}

}  // namespace

RemoteParameters RemoteParameters::FromJson(const nlohmann::json& json) {
    RemoteParameters parameters;
    ReadTextList(json, "keys", parameters.keys);
    ReadTextList(json, "values", parameters.values);
    return parameters;
}

nlohmann::json RemoteParameters::ToJson() const {
    return nlohmann::json{{"keys", TextListJson(keys)}, {"values", TextListJson(values)}};
}
