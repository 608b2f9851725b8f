#pragma once

#include <functional>

#include "engine/Object.h"
#include "engine/UI.h"

// The SDK's in-game settings popup: the sound and vibration switches, stored by the
// SDK so that the game and the SDK read one setting, and the buttons to the chat,
// purchase restoring, support and legal terms. Shown by
// Quorvane::ShowInGameSettingsPopup. A callback the game left empty is skipped; the
// restore-purchases button is shown only with its callback.
class InGameSettingsPopup : public engine::Component {
public:
    // The popup's template name in the SDK's resources, and the root object's name.
    static constexpr const char* TemplateName = "QuorvaneUI/InGameSettings/InGameSettingsPopup";
    static constexpr const char* PopupName = "InGameSettingsPopup";
    static constexpr const char* CloseButtonName = "InGameSettingsCloseButton";
    static constexpr const char* SoundToggleName = "InGameSettingsSoundToggle";
    static constexpr const char* VibrationToggleName = "InGameSettingsVibrationToggle";
    static constexpr const char* ChatButtonName = "InGameSettingsChatButton";
    static constexpr const char* RestorePurchasesButtonName = "InGameSettingsRestorePurchasesButton";
    static constexpr const char* SupportButtonName = "InGameSettingsSupportButton";
    static constexpr const char* LegalTermsButtonName = "InGameSettingsLegalTermsButton";

    struct Callbacks {
        std::function<void(bool isOn)> onVibrationChanged;
        std::function<void(bool isOn)> onSoundChanged;
        std::function<void()> onChatRequested;
        std::function<void()> onRestorePurchasesRequested;
    };

    // Opens the popup through the SDK core's popup manager: the chat button follows
    // remote "quorvane_chat_enabled" (default false), the support button the open
    // response's internal_config.helpshift_enabled. False, with the error "Failed to
    // show in-game settings popup", when it cannot be shown.
    static bool Show(Callbacks callbacks);

    // Builds the panel on this object (a popup root) and shows the stored switches.
    void Init(Callbacks callbacks, bool chatEnabled, bool supportEnabled);
    void Close();
    // Closed by its own buttons, or going away with its object (another popup opened,
    // the scene unloaded).
    bool IsClosed() const { return closed_ || gameObject() == nullptr || gameObject()->IsPendingDestroy(); }

    engine::Toggle* SoundToggle() const { return sound_.get(); }
    engine::Toggle* VibrationToggle() const { return vibration_.get(); }

private:
    void OnSoundToggled(bool isOn);
    void OnVibrationToggled(bool isOn);
    void OnChat();
    void OnRestorePurchases();
    void OnSupport();
    void OnLegalTerms();
    // Shows the stored states on the switches.
    void Redraw();

    Callbacks callbacks_;
    engine::Ref<engine::Toggle> sound_;
    engine::Ref<engine::Toggle> vibration_;
    bool closed_ = false;
};
