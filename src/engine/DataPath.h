#pragma once

#include <filesystem>
#include <string>

namespace engine {

// The application's persistent data directory: the --data-dir given at start-up,
// else $XDG_DATA_HOME/<app>, else ~/.local/share/<app>. Created on first use.
class DataPath {
public:
    static void SetApplicationName(std::string name);
    // An explicit directory (the --data-dir option); empty returns to the default rule.
    static void SetOverride(std::filesystem::path dir);
    // The directory, created when missing. Throws std::filesystem::filesystem_error
    // only when it cannot be created.
    static std::filesystem::path PersistentDataPath();
    // The directory the rule gives, without touching the file system.
    static std::filesystem::path Resolve();
};

}  // namespace engine
