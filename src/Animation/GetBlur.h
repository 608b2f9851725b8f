#pragma once

#include "engine/Object.h"
#include "engine/PostProcessVolume.h"

// Blurs the scene behind a popup while the popup is shown: it switches on the depth of
// field of the main camera's post-processing volume, and off again when hidden.
class GetBlur : public engine::Component {
public:
    engine::Ref<engine::PostProcessVolume> m_Volume;
    engine::DepthOfField* m_DepthOfField = nullptr;  // inside m_Volume; used only while that lives

    // Both: the camera may wake after the popup, and then only Start finds it.
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

private:
    void SwitchOn();
};
