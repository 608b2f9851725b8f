/*
 * Fills the popup with a part panel and two level texts, plays its default clip and schedules the
 * closing one. Start settles how long the popup stays, and Visualize uses that time for the
 * delayed GetUp.
 */
#include "Scripts/UpgradeVisualizer.h"

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/Animator.h"
#include "engine/SceneFields.h"

namespace {
constexpr float kDefaultDuration = 3;
}  // namespace

void UpgradeVisualizer::Start() {
    // Overwrites whatever duration held before; an answer of 0 counts as not set and gives 3
    // seconds.
    duration = RemoteConfig::GetInstance().GetFloat("upgrade_popup_duration", 0);
    if (duration == 0) duration = kDefaultDuration;
}

// A release at zero adds nothing, so a surplus one cannot cancel a later suppression. Two
// suppressions and one release leave 1, still suppressed.
void UpgradeVisualizer::SuppressPopups(bool suppress) { suppressed_ += suppress ? 1 : (suppressed_ > 0 ? -1 : 0); }

void UpgradeVisualizer::Visualize(int reachedLevel, const std::string& type) {
    visualisenumber += 1;
    if (popupsSuppressed()) return;
    for (const auto* panel : {&nitroUI, &wheelUI, &rollerUI, &engineUI}) {
        if (*panel) (*panel)->SetActive(false);
    }
    // Widened before the subtraction, so the lowest int does not overflow.
    if (previousLevelText) previousLevelText->text = "lv." + std::to_string(static_cast<long long>(reachedLevel) - 1);
    if (reachedLevelText) reachedLevelText->text = "lv." + std::to_string(reachedLevel);
    const engine::Ref<engine::GameObject>* shown = nullptr;
    if (type == "nitro") shown = &nitroUI;
    else if (type == "wheel") shown = &wheelUI;
    else if (type == "roller") shown = &rollerUI;
    else if (type == "engine") shown = &engineUI;
    // An unknown type leaves the four panels hidden, yet the texts and the animation still run.
    if (shown != nullptr && *shown) (*shown)->SetActive(true);
    if (auto* animation = GetComponent<engine::Animation>()) animation->Play();
    Invoke([this] { GetUp(); }, duration);
}

void UpgradeVisualizer::GetUp() {
    if (auto* animation = GetComponent<engine::Animation>()) animation->Play(kClosingClip);
}

void UpgradeVisualizer::Deserialize(engine::SceneFields& f) {
    f.Read("reachedLevelText", reachedLevelText);
    f.Read("previousLevelText", previousLevelText);
    f.Read("nitroUI", nitroUI);
    f.Read("wheelUI", wheelUI);
    f.Read("rollerUI", rollerUI);
    f.Read("engineUI", engineUI);
    f.Read("duration", duration);
}
