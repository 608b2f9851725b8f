#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

struct TextAsset {
    std::string name;  // the name it was loaded by
    std::string text;
    std::filesystem::path path;
};

// A picture found by name; the front end reads the file when it draws it.
struct Sprite {
    std::string name;  // the name it was found by, what an Image's sprite holds
    std::filesystem::path path;
};

// Assets read by name from the resources folder (<assets root>/resources, the assets
// root being "assets" relative to the working directory unless set). A name is a
// path inside that folder with forward slashes, written without its extension
// ("AudioConfig", "Sounds/click"); the first of the name itself, then name + .json,
// .txt, .bytes, .wav, .ogg, .mp3, .ttf, .png that is a regular file is taken.
//
// Names are checked before any file is touched: an empty name, an absolute one, a ".",
// ".." or empty segment, a backslash, a colon or a control character is refused with a
// warning, and so is a file that a link takes outside the resources folder. Missing and
// refused assets read as null. Loaded texts are cached until the folder changes or
// ClearCache().
class Resources {
public:
    static void SetAssetsRoot(const std::filesystem::path& root);
    // The resources folder itself (tests).
    static void SetResourcesDirectory(const std::filesystem::path& dir);
    static std::filesystem::path ResourcesDirectory();

    static bool IsValidName(const std::string& name);
    // The file an asset name stands for, when it exists.
    static std::optional<std::filesystem::path> Locate(const std::string& name);

    static std::shared_ptr<const TextAsset> Load(const std::string& name);
    // The asset parsed as JSON; null when missing or not valid JSON (the caller that
    // needs the parse message loads the text and parses it itself).
    static std::optional<nlohmann::json> LoadJson(const std::string& name);

    // A PNG picture (checked by its signature); null when missing or not a PNG.
    static std::optional<Sprite> LoadSprite(const std::string& name);

    static void ClearCache();
};

}  // namespace engine
