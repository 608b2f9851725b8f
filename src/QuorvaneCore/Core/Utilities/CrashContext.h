#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The latest value of every crash-report custom key. Keys set before the crash
// reporter is ready are kept and written in one flush when it becomes ready; after
// that each change is written at once. Main thread only.
class CrashContext {
public:
    // An empty or absent key is ignored; an absent value is the empty text; a value
    // equal to the stored one writes nothing.
    static void SetKey(const std::optional<std::string>& key, const std::optional<std::string>& value);
    // Marks the reporter ready and writes every stored key, in the order the keys
    // were first set, once per process.
    static void OnCrashlyticsReady();

    // The stored keys in the order they were first set.
    static const std::vector<std::pair<std::string, std::string>>& Keys();
    static std::optional<std::string> GetKey(std::string_view key);
    static bool IsCrashlyticsReady();
    static bool IsFlushed();

    // Test only: no keys, not ready, not flushed.
    static void ResetForTests();

private:
    static inline std::vector<std::pair<std::string, std::string>> keys_;
    static inline std::unordered_map<std::string, std::size_t> index_;
    static inline bool _crashlyticsReady = false;
    static inline bool _flushed = false;
};
