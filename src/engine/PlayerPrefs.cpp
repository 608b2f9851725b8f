// Memory-only stand-in until the SQLite-backed store lands.
#include "engine/PlayerPrefs.h"

#include <map>
#include <variant>

namespace engine {
namespace {
std::map<std::string, std::variant<int, float, std::string>>& Values() {
    static std::map<std::string, std::variant<int, float, std::string>> values;
    return values;
}
template <typename T>
T Read(const std::string& key, const T& def) {
    auto it = Values().find(key);
    if (it == Values().end() || !std::holds_alternative<T>(it->second)) return def;
    return std::get<T>(it->second);
}
}  // namespace

bool PlayerPrefs::Open(const std::filesystem::path&) { return false; }
void PlayerPrefs::Close() { Values().clear(); }
bool PlayerPrefs::IsOpen() { return false; }
int PlayerPrefs::GetInt(const std::string& key, int def) { return Read(key, def); }
float PlayerPrefs::GetFloat(const std::string& key, float def) { return Read(key, def); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) { return Read(key, def); }
void PlayerPrefs::SetInt(const std::string& key, int v) { Values()[key] = v; }
void PlayerPrefs::SetFloat(const std::string& key, float v) { Values()[key] = v; }
void PlayerPrefs::SetString(const std::string& key, const std::string& v) { Values()[key] = v; }
bool PlayerPrefs::HasKey(const std::string& key) { return Values().count(key) != 0; }
void PlayerPrefs::DeleteKey(const std::string& key) { Values().erase(key); }
void PlayerPrefs::DeleteAll() { Values().clear(); }
void PlayerPrefs::Save() {}
void PlayerPrefs::EndFrame() {}
}  // namespace engine
