#pragma once

#include <string>

#include "engine/Object.h"
#include "engine/UI.h"

// The level-up popup shown when a car part rises: the part's panel and the old and
// new level.
class UpgradeVisualizer : public engine::Component {
public:
    engine::Ref<engine::Text> reachedLevelText;
    engine::Ref<engine::Text> previousLevelText;
    engine::Ref<engine::GameObject> nitroUI;
    engine::Ref<engine::GameObject> wheelUI;
    engine::Ref<engine::GameObject> rollerUI;
    engine::Ref<engine::GameObject> engineUI;
    int visualisenumber = 0;  // calls so far
    float duration = 0;       // seconds the popup stays before it closes

    static constexpr const char* kClosingClip = "UPGRADEVIS 1";

    void Start() override;

    void Visualize(int reachedLevel, const std::string& type);
    // Plays the popup's closing animation.
    void GetUp();

    // While suppressed, calls are counted but show nothing: the car sets its stored
    // levels when it starts, and those are no level-ups. Nested suppressions add up.
    void SuppressPopups(bool suppress);
    bool popupsSuppressed() const { return suppressed_ > 0; }

    void Deserialize(engine::SceneFields& f) override;

private:
    int suppressed_ = 0;
};
