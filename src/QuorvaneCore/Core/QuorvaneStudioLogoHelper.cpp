/*
 * Sets up the logo canvas when the component is enabled, then applies the branding, whose settings
 * pass from a text resource through LoadSettings and ParseSettings to ApplyBranding. The sprite
 * and the settings are independent: a missing sprite hides the canvas, yet the camera and the logo
 * objects are still branded. Missing or unreadable settings fall back to the model's defaults
 * instead of stopping the work.
 */
#include "QuorvaneCore/Core/QuorvaneStudioLogoHelper.h"

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Camera.h"
#include "engine/Resources.h"
#include "engine/SceneFields.h"
#include "platform/JsonRead.h"

namespace {

// True for an empty text too, since the search finds nothing in it.
bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

void QuorvaneStudioLogoHelper::OnEnable() {
    // Returns before the branding, so without either reference the camera background and the logo
    // objects stay as the scene had them.
    if (!canvas || !logoImage) {
        QuorvaneLog::LogError(Tag, "Canvas or logoImage reference is missing.", false);
        return;
    }
    const auto sprite = engine::Resources::LoadSprite(StudioLogoResourcePath);
    if (!sprite) {
        QuorvaneLog::Log(Tag, "StudioLogo not found at Resources/QuorvaneResources/StudioLogo \u2014 hiding canvas.");
        canvas->SetEnabled(false);
    } else {
        logoImage->sprite = sprite->name;
        // Enabled explicitly, because an earlier run without the sprite may have switched the
        // canvas off.
        canvas->SetEnabled(true);
        engine::Transform* t = canvas->transform();
        t->SetLocalScale({0.1f, 0.1f, 0.1f});
        t->SetPosition(engine::Vector3::zero());
        canvas->size = {1, 1};
        canvas->worldCamera = engine::Camera::main();
        QuorvaneLog::Log(Tag, "StudioLogo loaded. Applying branding from LogoEditorSettings.");
    }
    ApplyBranding(LoadSettings());
}

QuorvaneStudioLogoHelper::LogoEditorSettingsModel QuorvaneStudioLogoHelper::LoadSettings() {
    const auto asset = engine::Resources::Load(LogoEditorSettingsResourcePath);
    if (!asset || Blank(asset->text)) {
        QuorvaneLog::Log(Tag, "LogoEditorSettings TextAsset missing or empty. Using defaults.");
        return {};
    }
    return ParseSettings(asset->text);
}

QuorvaneStudioLogoHelper::LogoEditorSettingsModel QuorvaneStudioLogoHelper::ParseSettings(std::string_view text) {
    namespace jr = platform::json_read;
    // Starts out as the defaults, and the early returns below hand it back untouched.
    LogoEditorSettingsModel settings;
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        QuorvaneLog::LogError(Tag, std::string("Failed to parse LogoEditorSettings: ") + e.what(), false);
        return settings;
    }
    const nlohmann::json* json = &parsed;
    if (json->is_null()) return settings;  // an empty result: the defaults
    if (!json->is_object()) {
        QuorvaneLog::LogError(Tag, "Failed to parse LogoEditorSettings: expected a JSON object", false);
        return settings;
    }
    jr::Read(*json, "isKelvurLogoEnabled", settings.isKelvurLogoEnabled);
    // A colour that is not an object is passed over without a log line and the default background
    // stays. Within an object the channels are read one by one, so {"r": 0.5} changes red alone.
    if (const auto* colour = jr::Member(*json, "backgroundColor"); colour != nullptr && colour->is_object()) {
        jr::Read(*colour, "r", settings.backgroundColor.r);
        jr::Read(*colour, "g", settings.backgroundColor.g);
        jr::Read(*colour, "b", settings.backgroundColor.b);
        jr::Read(*colour, "a", settings.backgroundColor.a);
    }
    return settings;
}

void QuorvaneStudioLogoHelper::ApplyBranding(const LogoEditorSettingsModel& settings) {
    const bool enabled = settings.isKelvurLogoEnabled;
    if (engine::Camera* camera = engine::Camera::main(); camera == nullptr) {
        QuorvaneLog::Log(Tag, "Camera.main is null.");
    } else {
        camera->clearFlags = engine::CameraClearFlags::SolidColor;
        // A background colour from the settings counts only while isKelvurLogoEnabled is false.
        camera->backgroundColor = enabled ? QuorvaneBrandingDefaults::KelvurBackgroundColor : settings.backgroundColor;
    }
    if (!logoImage) {
        QuorvaneLog::Log(Tag, "logoImage is null.");
    } else {
        const engine::Vector2 at = logoImage->anchoredPosition();
        // Keeps x and sets y outright, to -60 with the logo enabled or 0 without it, so repeated
        // runs end at the same place.
        logoImage->SetAnchoredPosition({at.x, enabled ? AnchoredYKelvurLogo : AnchoredYCustomLogo});
    }
    if (kelvurLogo.empty()) {
        QuorvaneLog::Log(Tag, "kelvurLogo list is empty.");
        return;
    }
    for (const auto& logo : kelvurLogo) {
        if (logo) logo->SetActive(enabled);
    }
}

void QuorvaneStudioLogoHelper::Deserialize(engine::SceneFields& fields) {
    fields.Read("canvas", canvas);
    fields.Read("logoImage", logoImage);
    fields.Read("kelvurLogo", kelvurLogo);
}
