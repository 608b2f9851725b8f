#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UI.h"

// The SDK core's popups. Each is a screen-space panel of the engine's UI built in
// code, on a canvas above anything the game draws, with a dimming backdrop that takes
// every press so the game underneath cannot be played through it. One popup is open at
// a time: opening one closes the one before. A scene load closes it with the scene.
// Main thread only; nothing here throws.
class QuorvanePopupManager {
public:
    static constexpr int SortOrder = 1000;
    static constexpr const char* SettingsViewName = "QuorvaneSettingsView";
    static constexpr const char* TermsButtonName = "QuorvaneSettingsTermsButton";
    static constexpr const char* PrivacyButtonName = "QuorvaneSettingsPrivacyButton";
    static constexpr const char* SettingsCloseButtonName = "QuorvaneSettingsCloseButton";
    static constexpr const char* SettingsUnavailableName = "QuorvaneSettingsUnavailable";

    // The SDK's popup style: one look for every popup, whatever the game's own.
    struct Style {
        engine::Color backdrop{0, 0, 0, 0.6f};
        engine::Color panel{0.96f, 0.96f, 0.98f, 1};
        engine::Color text{0.15f, 0.15f, 0.2f, 1};
        engine::Color button{0.22f, 0.45f, 0.9f, 1};
        engine::Color buttonText{1, 1, 1, 1};
        engine::Color switchOn{0.2f, 0.7f, 0.35f, 1};
        engine::Color switchOff{0.6f, 0.6f, 0.62f, 1};
        int titleSize = 56;
        int textSize = 40;
    };
    static const Style& PopupStyle();

    // A new popup root of that name, the one before closed. Null when no popup can be
    // shown: the popups belong to the SDK core object, and there is none, or no main
    // loop runs.
    static engine::GameObject* CreatePopup(const std::string& name);
    // Hidden at once and destroyed at the end of the frame.
    static void Close(engine::GameObject* popup);
    // The open popup, or null.
    static engine::GameObject* Current();

    // Gives every panel, text and button under the root the popup style. Switches are
    // left to their popup, whose colour shows their state.
    static void ApplyStyle(engine::GameObject& root);

    // Builders for popup contents; rects are local to the parent's rect.
    static engine::GameObject* AddPanel(engine::GameObject& parent, const std::string& name, const engine::Rect& rect);
    static engine::Text* AddText(engine::GameObject& parent, const std::string& name, const engine::Rect& rect,
                                 const std::string& text, int fontSize);
    static engine::Button* AddButton(engine::GameObject& parent, const std::string& name, const engine::Rect& rect,
                                     const std::string& label);
    static engine::Toggle* AddToggle(engine::GameObject& parent, const std::string& name, const engine::Rect& rect,
                                     const std::string& label);

    // The SDK core's settings view: the terms-of-service and privacy-policy links of the
    // open response's internal_config, each opened in the in-app web view. A link with
    // no address is not shown.
    static void ShowSettingsView();
    // The help desk's FAQ view, when a help-desk bridge is registered.
    static void ShowFaqView();
};
