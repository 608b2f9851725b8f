/*
 * Works out the data directory from an override, then the environment, with the settings held
 * behind one mutex. The result is not cached, so a later change of name, override or environment
 * takes effect on the next call.
 */
#include "engine/DataPath.h"

#include <cstdlib>
#include <mutex>

namespace engine {

namespace {
struct State {
    std::mutex mutex;
    std::string appName = "carmerge";
    std::filesystem::path override;
};
State& Get() {
    static State state;
    return state;
}
}  // namespace

void DataPath::SetApplicationName(std::string name) {
    std::lock_guard lock(Get().mutex);
    Get().appName = std::move(name);
}

void DataPath::SetOverride(std::filesystem::path dir) {
    std::lock_guard lock(Get().mutex);
    Get().override = std::move(dir);
}

std::filesystem::path DataPath::Resolve() {
    std::lock_guard lock(Get().mutex);
    if (!Get().override.empty()) return Get().override;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative value is ignored and the HOME rule applies.
    if (xdg != nullptr && *xdg != '\0' && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / Get().appName;
    }
    const char* home = std::getenv("HOME");
    // Without HOME the path is built under the current working directory.
    std::filesystem::path base = (home != nullptr && *home != '\0') ? std::filesystem::path(home) : std::filesystem::current_path();
    return base / ".local" / "share" / Get().appName;
}

std::filesystem::path DataPath::PersistentDataPath() {
    // Resolve takes the lock itself, so it must not be held here.
    std::filesystem::path dir = Resolve();
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace engine
