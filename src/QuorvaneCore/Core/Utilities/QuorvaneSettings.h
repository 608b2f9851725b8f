#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The build-time settings of the SDK and the game (ids, the secret, backend hosts):
// one JSON object read from a file, by default assets/settings.json, or the file the
// game's --settings option names. Every key may also come from the environment,
// which wins over the file so that a real secret need not sit in a file:
// QUORVANE_ followed by the key in upper case, every character other than a letter
// or a digit written as "_" ("game_secret" is QUORVANE_GAME_SECRET).
//
// Values are never logged: some of them are secrets. Main thread only; nothing here
// throws.
class QuorvaneSettings {
public:
    static constexpr const char* DefaultPath = "assets/settings.json";

    // Replaces the settings with the file's object. A file that is missing or not a
    // JSON object is refused with a console error and the settings stay as they were.
    static bool Load(const std::filesystem::path& file);
    // The same for a JSON text (tests, and hosts that embed their settings).
    static bool LoadFromText(std::string_view jsonText);

    // The value as text: a text as it is, a number or a boolean as its JSON text, a
    // list or an object as JSON. def when the key is missing or null.
    static std::string Get(std::string_view key, std::string_view def);
    // The text of Get parsed; def when missing or unparsable.
    static int GetInt(std::string_view key, int def);
    static double GetDouble(std::string_view key, double def);
    // true/false (any letter case) or a JSON boolean.
    static bool GetBool(std::string_view key, bool def);
    static bool Has(std::string_view key);

    // The variable that overrides key.
    static std::string EnvironmentName(std::string_view key);
    // The file that was loaded last; empty when none.
    static const std::filesystem::path& LoadedFile();

    // Test only: no settings, no file.
    static void ResetForTests();

private:
    static std::optional<std::string> Lookup(std::string_view key);
};
