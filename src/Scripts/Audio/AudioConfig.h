#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

// The game's sounds and their volumes: a JSON data asset read by name from the
// resources, e.g. resources/AudioConfig.json:
//   {"SfxVolume": 0.3, "MusicVolume": 0.3, "BackgroundMusic": "background_music",
//    "ButtonClickSound": "button_click", "UpgradeSound": "upgrade",
//    "ItemUpgradeSound": "item_upgrade", "LevelCompletedSound": "level_completed"}
// A clip is a name the front end looks up in the resources folder, then in sounds/;
// an empty name is no clip.
class AudioConfig {
public:
    float SfxVolume = 0.3f;
    float MusicVolume = 0.3f;
    std::string BackgroundMusic;
    std::string ButtonClickSound;
    std::string UpgradeSound;
    std::string ItemUpgradeSound;
    std::string LevelCompletedSound;

    // Null when the asset is missing, or is not a JSON object (said in a warning).
    static std::shared_ptr<const AudioConfig> Load(const std::string& resourceName);

    // Content is edited by hand, so reading is lenient: a missing key keeps its
    // default, unknown keys are ignored, a volume is held to [0, 1], and a value of the
    // wrong kind is skipped with a warning rather than silencing every sound.
    static AudioConfig FromJson(const nlohmann::json& j, const std::string& assetName = "AudioConfig");
};
