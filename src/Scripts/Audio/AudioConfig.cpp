/*
 * Turns a JSON asset into an immutable set of volumes and clip names. Load rejects text that
 * cannot be parsed or is not an object, then FromJson starts from the defaults and overwrites them
 * key by key, so one bad value costs only its own setting.
 */
#include "Scripts/Audio/AudioConfig.h"

#include <cmath>

#include "engine/Console.h"
#include "engine/Resources.h"

namespace {

void Warn(const std::string& assetName, const std::string& problem) {
    engine::Console::Warning("[AudioConfig] Resources/" + assetName + ": " + problem);
}

void ReadVolume(const nlohmann::json& j, const char* key, float& out, const std::string& assetName) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
        // out still holds the default here, so the warning names the volume that stays in effect:
        // the text "0.5" in quotes is not a number and leaves 0.3.
        Warn(assetName, std::string("'") + key + "' is not a number; it stays " + std::to_string(out));
        return;
    }
    const float v = it->get<float>();
    // Clamps to the allowed range: 1.5 becomes 1, -0.2 becomes 0 and 0.3 is kept.
    out = v < 0 ? 0 : (v > 1 ? 1 : v);
}

void ReadClip(const nlohmann::json& j, const char* key, std::string& out, const std::string& assetName) {
    auto it = j.find(key);
    // A missing or null clip is a valid way to have no sound, so the name stays empty without a
    // warning.
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) {
        Warn(assetName, std::string("'") + key + "' is not a clip name; that sound is off");
        return;
    }
    out = it->get<std::string>();
}

}  // namespace

AudioConfig AudioConfig::FromJson(const nlohmann::json& j, const std::string& assetName) {
    AudioConfig c;
    if (!j.is_object()) return c;
    ReadVolume(j, "SfxVolume", c.SfxVolume, assetName);
    ReadVolume(j, "MusicVolume", c.MusicVolume, assetName);
    ReadClip(j, "BackgroundMusic", c.BackgroundMusic, assetName);
    ReadClip(j, "ButtonClickSound", c.ButtonClickSound, assetName);
    ReadClip(j, "UpgradeSound", c.UpgradeSound, assetName);
    ReadClip(j, "ItemUpgradeSound", c.ItemUpgradeSound, assetName);
    ReadClip(j, "LevelCompletedSound", c.LevelCompletedSound, assetName);
    return c;
}

std::shared_ptr<const AudioConfig> AudioConfig::Load(const std::string& resourceName) {
    const auto asset = engine::Resources::Load(resourceName);
    if (!asset) return nullptr;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(asset->text);
    } catch (const nlohmann::json::parse_error& e) {
        Warn(resourceName, std::string("not valid JSON (") + e.what() + ")");
        return nullptr;
    }
    // Tested before FromJson, which would quietly return the defaults for an array or a number;
    // the caller gets null instead and can tell that the asset is unusable.
    if (!j.is_object()) {
        Warn(resourceName, "expected a JSON object of volumes and clip names");
        return nullptr;
    }
    return std::make_shared<const AudioConfig>(FromJson(j, resourceName));
}
