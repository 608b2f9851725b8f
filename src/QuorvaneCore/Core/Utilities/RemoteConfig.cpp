/*
 * Keeps one store of remote texts, created on first access, and fills it from the parallel key and
 * value lists of a configuration response. Init merges entry by entry, so a later call overrides
 * single keys. The getters look the text up through Find and the typed ones parse it on each call,
 * which leaves the stored text untouched.
 */
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "QuorvaneCore/Core/Utilities/ConfigResponse.h"
#include "engine/Console.h"
#include "engine/Parse.h"
#include "platform/JsonRead.h"

namespace {

std::unique_ptr<RemoteConfig>& Slot() {
    static std::unique_ptr<RemoteConfig> instance;
    return instance;
}

void InitFailed(std::string_view why) { engine::Console::Error(fmt::format("[RemoteConfig] Init failed: {0}", why)); }

}  // namespace

RemoteConfig& RemoteConfig::GetInstance() {
    std::unique_ptr<RemoteConfig>& slot = Slot();
    // Not make_unique: the constructor is private.
    if (!slot) slot.reset(new RemoteConfig());
    return *slot;
}

// References that GetInstance returned earlier dangle after this.
void RemoteConfig::ResetForTests() { Slot().reset(); }

void RemoteConfig::Init(std::string_view jsonText) {
    const std::optional<nlohmann::json> json = platform::json_read::ParseText(jsonText);
    if (!json || !json->is_object()) {
        InitFailed("the configuration is not a JSON object");
        return;
    }
    const ConfigResponse response = ConfigResponse::FromJson(*json);
    // Taken before the data is checked, so a response without data still changes the tag.
    userTag = response.tag;
    if (!response.data) {
        InitFailed("the configuration has no data");
        return;
    }
    const auto& keys = response.data->keys;
    const auto& values = response.data->values;
    // Bounded by the shorter list: keys beyond the values have nothing to store.
    const std::size_t count = std::min(keys.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!keys[i]) {
            InitFailed(fmt::format("key {0} is null; it and the entries after it were not stored", i));
            return;
        }
        // A null value is stored too and hides any text the key had before, so the getters return
        // the default.
        variables.insert_or_assign(*keys[i], values[i]);
    }
    // With 3 keys and 2 values the loop has stored two entries, and the mismatch is reported here.
    // Surplus values are ignored without a message.
    if (keys.size() > values.size()) {
        InitFailed(fmt::format("{0} keys but {1} values; the keys without a value were not stored", keys.size(),
                               values.size()));
    }
}

// The pointer refers into the map: use it before the next Init or reset. The map's transparent
// comparison lets a string_view be searched for without building a string.
const std::string* RemoteConfig::Find(std::string_view key) const {
    const auto it = variables.find(key);
    if (it == variables.end() || !it->second) return nullptr;
    return &*it->second;
}

std::string RemoteConfig::Get(std::string_view key, std::string_view def) const {
    const std::string* value = Find(key);
    return value != nullptr ? *value : std::string(def);
}

int RemoteConfig::GetInt(std::string_view key, int def) const {
    const std::string* value = Find(key);
    return value != nullptr ? engine::ParseInt32(*value).value_or(def) : def;
}

std::int64_t RemoteConfig::GetLong(std::string_view key, std::int64_t def) const {
    const std::string* value = Find(key);
    return value != nullptr ? engine::ParseInt64(*value).value_or(def) : def;
}

bool RemoteConfig::GetBool(std::string_view key, bool def) const {
    const std::string* value = Find(key);
    return value != nullptr ? engine::ParseBool(*value).value_or(def) : def;
}

float RemoteConfig::GetFloat(std::string_view key, float def) const {
    const std::string* value = Find(key);
    return value != nullptr ? engine::ParseFloat(*value).value_or(def) : def;
}

double RemoteConfig::GetDouble(std::string_view key, double def) const {
    const std::string* value = Find(key);
    return value != nullptr ? engine::ParseDouble(*value).value_or(def) : def;
}
