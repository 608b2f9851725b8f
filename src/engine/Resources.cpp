/*
 * Finds asset files by name below one folder and reads them as text, JSON or PNG references. Load
 * and LoadSprite both go through Locate, which checks the name, tries the extensions and then
 * confirms where the file really lies; LoadJson parses what Load returns. The folder and the text
 * cache live in one shared state, and a cached text is returned without touching the disk again.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "engine/Console.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
struct ResourceState {
    fs::path dir = fs::path("assets") / "resources";
    std::map<std::string, std::shared_ptr<const TextAsset>> cache;
};
ResourceState& State() {
    static ResourceState state;
    return state;
}

const char* const kExtensions[] = {".json", ".txt", ".bytes", ".wav", ".ogg", ".mp3", ".ttf", ".png"};

// Compares whole path components after links are resolved, so "resources2/a" does not count as
// inside "resources". A path that cannot be resolved counts as outside.
bool Inside(const fs::path& file, const fs::path& dir) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path d = fs::weakly_canonical(dir, ec);
    if (ec) return false;
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty()) continue;  // a trailing separator
        if (fi == f.end() || *fi != *di) return false;
    }
    return true;
}

bool IsRegular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
}  // namespace

void Resources::SetAssetsRoot(const fs::path& root) { SetResourcesDirectory(root / "resources"); }

void Resources::SetResourcesDirectory(const fs::path& dir) {
    State().dir = dir;
    // Entries are keyed by name alone, so texts from the old folder would otherwise answer for the
    // new one.
    State().cache.clear();
}

fs::path Resources::ResourcesDirectory() { return State().dir; }

bool Resources::IsValidName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string segment = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    for (unsigned char c : name) {
        if (c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::optional<fs::path> Resources::Locate(const std::string& name) {
    if (!IsValidName(name)) {
        Console::Warning("Resources: refused asset name '" + name + "'");
        return std::nullopt;
    }
    const fs::path dir = State().dir;
    const fs::path base = dir / fs::path(name);
    std::optional<fs::path> found;
    if (IsRegular(base)) {
        found = base;
    } else {
        for (const char* ext : kExtensions) {
            fs::path candidate = base;
            // Appending keeps dots already in the name: "a.b" becomes "a.b.json", where replacing
            // the extension would give "a.json".
            candidate += ext;
            if (IsRegular(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (found && !Inside(*found, dir)) {
        Console::Warning("Resources: asset '" + name + "' leads outside the resources folder");
        return std::nullopt;
    }
    return found;
}

std::shared_ptr<const TextAsset> Resources::Load(const std::string& name) {
    auto& cache = State().cache;
    // A hit skips Locate, so an edited file is not noticed until the cache is cleared. Misses are
    // not stored, so a file added later is found by the next call.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::optional<fs::path> path = Locate(name);
    if (!path) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    text << in.rdbuf();
    auto asset = std::make_shared<const TextAsset>(TextAsset{name, text.str(), *path});
    cache[name] = asset;
    return asset;
}

std::optional<nlohmann::json> Resources::LoadJson(const std::string& name) {
    const auto asset = Load(name);
    if (!asset) return std::nullopt;
    // The false argument turns off exceptions, so bad JSON comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(asset->text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Sprite> Resources::LoadSprite(const std::string& name) {
    const std::optional<fs::path> path = Locate(name);
    // Since .png is tried last, "icon" with both icon.json and icon.png present finds the JSON
    // file and gives null here, while "icon.png" matches the picture directly.
    if (!path || path->extension() != ".png") return std::nullopt;
    static constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    char head[8] = {};
    std::ifstream in(*path, std::ios::binary);
    // A file shorter than eight bytes fails the read and is refused before the comparison.
    if (!in.read(head, sizeof head) || !std::equal(head, head + 8, kSignature)) return std::nullopt;
    return Sprite{name, *path};
}

void Resources::ClearCache() { State().cache.clear(); }

}  // namespace engine
