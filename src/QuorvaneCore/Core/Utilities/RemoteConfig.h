#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Remote configuration: text values by key, filled from the SDK's open response.
// The typed getters never fail: a missing key, a null value or a text that does not
// parse gives the caller's default. Parsing never depends on the device's locale.
// Main thread only.
class RemoteConfig {
public:
    static RemoteConfig& GetInstance();

    // Adds the entries of a ConfigResponse JSON text, replacing those with the same
    // key and keeping all others. Bad input is written to the console; the entries
    // stored before the fault stay.
    void Init(std::string_view jsonText);

    std::string Get(std::string_view key, std::string_view def) const;
    // Integer style: white space around, optional leading sign, digits.
    int GetInt(std::string_view key, int def) const;
    std::int64_t GetLong(std::string_view key, std::int64_t def) const;
    // "True" or "False" in any letter case, white space around.
    bool GetBool(std::string_view key, bool def) const;
    // Any number style: signs before or after, parentheses, "." decimal point, ","
    // thousands separators, exponent, currency symbol.
    float GetFloat(std::string_view key, float def) const;
    double GetDouble(std::string_view key, double def) const;

    bool IsFirstOpen() const { return _firstOpen; }
    void SetFirstOpen(bool firstOpen) { _firstOpen = firstOpen; }
    const std::string& GetTag() const { return userTag; }
    void SetTag(std::string tag) { userTag = std::move(tag); }

    const std::map<std::string, std::optional<std::string>, std::less<>>& Variables() const { return variables; }

    // Test only: the next GetInstance creates a fresh, empty store.
    static void ResetForTests();

private:
    RemoteConfig() = default;
    // The stored text, or nullopt when the key is missing or its value is null.
    const std::string* Find(std::string_view key) const;

    std::map<std::string, std::optional<std::string>, std::less<>> variables;
    std::string userTag = "NOT_TAGGED";
    bool _firstOpen = false;
};
