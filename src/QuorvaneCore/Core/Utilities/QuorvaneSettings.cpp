/*
 * Holds one JSON object of settings in a process-wide state and answers lookups from it. Both
 * loaders go through Install, which swaps in the new object and its file path only after the text
 * has parsed as an object. The typed getters start from the text that Lookup finds, trying the
 * environment before the loaded values, and fall back to the caller's default.
 */
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/Console.h"
#include "engine/Parse.h"
#include "platform/JsonRead.h"

namespace {

// values starts as an object because a default-built json would be null; Install keeps it an
// object.
struct State {
    nlohmann::json values = nlohmann::json::object();
    std::filesystem::path file;
};

// Built on first use, so callers do not depend on the order in which source files initialize their
// statics.
State& Settings() {
    static State state;
    return state;
}

void Refused(const std::string& what) { engine::Console::Error("[QuorvaneSettings] " + what); }

bool Install(std::string_view jsonText, const std::string& source, const std::filesystem::path& file) {
    std::optional<nlohmann::json> json = platform::json_read::ParseText(jsonText);
    if (!json || !json->is_object()) {
        // Only the source is named: the text may hold a secret.
        Refused(source + " is not a JSON object; the settings were not changed");
        return false;
    }
    Settings().values = std::move(*json);
    Settings().file = file;
    return true;
}

}  // namespace

bool QuorvaneSettings::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Refused("cannot read the settings file '" + file.string() + "'; the settings were not changed");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        Refused("cannot read the settings file '" + file.string() + "'; the settings were not changed");
        return false;
    }
    return Install(text.str(), "the settings file '" + file.string() + "'", file);
}

// The empty path also clears the file remembered from an earlier Load.
bool QuorvaneSettings::LoadFromText(std::string_view jsonText) { return Install(jsonText, "the settings text", {}); }

std::string QuorvaneSettings::EnvironmentName(std::string_view key) {
    std::string name = "QUORVANE_";
    for (char c : key) {
        // Compared as ASCII ranges, so the locale plays no part: "ad-unit.2" becomes
        // QUORVANE_AD_UNIT_2.
        if (c >= 'a' && c <= 'z') {
            name += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else {
            name += '_';
        }
    }
    return name;
}

std::optional<std::string> QuorvaneSettings::Lookup(std::string_view key) {
    // Read on each lookup; a variable that is set but empty still wins over the file.
    if (const char* fromEnvironment = std::getenv(EnvironmentName(key).c_str())) return std::string(fromEnvironment);
    const nlohmann::json* value = platform::json_read::Member(Settings().values, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // Compact JSON; bytes that are not UTF-8 are replaced, where the default handler would throw.
    return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string QuorvaneSettings::Get(std::string_view key, std::string_view def) {
    return Lookup(key).value_or(std::string(def));
}

int QuorvaneSettings::GetInt(std::string_view key, int def) {
    const std::optional<std::string> text = Lookup(key);
    // An override that does not parse gives def, not the file's value.
    return text ? engine::ParseInt32(*text).value_or(def) : def;
}

double QuorvaneSettings::GetDouble(std::string_view key, double def) {
    const std::optional<std::string> text = Lookup(key);
    return text ? engine::ParseDouble(*text).value_or(def) : def;
}

bool QuorvaneSettings::GetBool(std::string_view key, bool def) {
    const std::optional<std::string> text = Lookup(key);
    return text ? engine::ParseBool(*text).value_or(def) : def;
}

bool QuorvaneSettings::Has(std::string_view key) { return Lookup(key).has_value(); }

const std::filesystem::path& QuorvaneSettings::LoadedFile() { return Settings().file; }

void QuorvaneSettings::ResetForTests() { Settings() = State(); }
