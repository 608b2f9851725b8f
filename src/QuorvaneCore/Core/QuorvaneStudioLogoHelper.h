#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuorvaneCore/Core/QuorvaneBrandingDefaults.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UI.h"

// Fills the boot scene's logo canvas with the studio logo and applies the branding
// settings (whether the publisher's own logo objects show, the camera's background, the
// logo's height) each time its object is enabled. Missing pieces are logged and passed
// over; nothing here throws.
class QuorvaneStudioLogoHelper : public engine::Component {
public:
    static constexpr const char* Tag = "QuorvaneStudioLogoHelper";
    static constexpr const char* LogoEditorSettingsResourcePath = "QuorvaneResources/LogoEditorSettings";
    static constexpr const char* StudioLogoResourcePath = "QuorvaneResources/StudioLogo";
    static constexpr float AnchoredYKelvurLogo = -60;
    static constexpr float AnchoredYCustomLogo = 0;

    // The settings text resource: JSON whose keys are the field names; a colour is an
    // object of "r", "g", "b", "a" (0..1). A member left out keeps its default.
    struct LogoEditorSettingsModel {
        bool isKelvurLogoEnabled = QuorvaneBrandingDefaults::KelvurLogoEnabledByDefault;
        engine::Color backgroundColor = QuorvaneBrandingDefaults::KelvurBackgroundColor;
    };

    engine::Ref<engine::Canvas> canvas;
    engine::Ref<engine::Image> logoImage;
    std::vector<engine::Ref<engine::GameObject>> kelvurLogo;

    void OnEnable() override;

    // The settings resource, or the defaults (with the reason logged).
    static LogoEditorSettingsModel LoadSettings();
    // The settings from their text; a parse failure logs an error and gives the defaults.
    static LogoEditorSettingsModel ParseSettings(std::string_view text);
    void ApplyBranding(const LogoEditorSettingsModel& settings);

    // "canvas", "logoImage", "kelvurLogo" (object names)
    void Deserialize(engine::SceneFields& fields) override;
};
