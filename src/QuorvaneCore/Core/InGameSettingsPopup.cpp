/*
 * Builds the in-game settings popup in code and connects its controls to the SDK settings, the
 * caller's callbacks and other popups. Show creates the root object, adds this component and hands
 * it to Init, which lays out the panel, attaches the listeners and hides the rows that do not
 * apply. Toggle presses write the setting first, then tell the caller, then redraw from the stored
 * setting. Closing goes through one flag that the listeners also depend on, so work happens at
 * most once per popup.
 */
#include "QuorvaneCore/Core/InGameSettingsPopup.h"

#include <exception>
#include <string>
#include <utility>

#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/QuorvanePopupManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"

using engine::Rect;

namespace {

constexpr const char* kTag = "QUORVANE";

bool SupportEnabled() {
    const QuorvaneCore* core = QuorvaneCore::Instance;
    // Each step is checked before the next is read, so support counts as off while the core, its
    // open response or the internal config is absent.
    return core != nullptr && core->openResponse && core->openResponse->internal_config &&
           core->openResponse->internal_config->helpshift_enabled;
}

// A listener bound to the popup that does nothing once the popup is gone or closed, so
// a press in the frame it closes reaches no callback.
std::function<void()> Bound(InGameSettingsPopup* popup, void (InGameSettingsPopup::*method)()) {
    // The listener holds a Ref rather than the raw pointer, and looks it up anew on each press,
    // because the popup may be gone by then.
    return [self = engine::Ref<InGameSettingsPopup>(popup), method] {
        InGameSettingsPopup* live = self.get();
        if (live != nullptr && !live->IsClosed()) (live->*method)();
    };
}

std::function<void(bool)> Bound(InGameSettingsPopup* popup, void (InGameSettingsPopup::*method)(bool)) {
    return [self = engine::Ref<InGameSettingsPopup>(popup), method](bool isOn) {
        InGameSettingsPopup* live = self.get();
        if (live != nullptr && !live->IsClosed()) (live->*method)(isOn);
    };
}

}  // namespace

bool InGameSettingsPopup::Show(Callbacks callbacks) {
    // Declared outside the try so that the handler can close a popup whose Init failed halfway.
    engine::GameObject* root = nullptr;
    try {
        root = QuorvanePopupManager::CreatePopup(PopupName);
        if (root != nullptr) {
            InGameSettingsPopup* popup = root->AddComponent<InGameSettingsPopup>();
            popup->Init(std::move(callbacks), RemoteConfig::GetInstance().GetBool("quorvane_chat_enabled", false),
                        SupportEnabled());
            return true;
        }
    } catch (const std::exception& e) {
        QuorvaneLog::Log(kTag, std::string("The in-game settings popup could not be built: ") + e.what());
        QuorvanePopupManager::Close(root);
    }
    // Reached both when no root was created and after the handler above, so an exception leaves
    // two log lines and a false result.
    QuorvaneLog::LogError(kTag, "Failed to show in-game settings popup", false);
    return false;
}

void InGameSettingsPopup::Init(Callbacks callbacks, bool chatEnabled, bool supportEnabled) {
    QuorvaneLog::Log(kTag, "Initializing in-game settings popup");
    callbacks_ = std::move(callbacks);

    const QuorvanePopupManager::Style& style = QuorvanePopupManager::PopupStyle();
    engine::GameObject& root = *gameObject();
    engine::GameObject* panel = QuorvanePopupManager::AddPanel(root, "InGameSettingsPanel", Rect{140, 460, 800, 1000});
    QuorvanePopupManager::AddText(*panel, "InGameSettingsTitle", Rect{0, 880, 800, 100}, "Settings",
                                  style.titleSize);
    engine::Button* close = QuorvanePopupManager::AddButton(*panel, CloseButtonName, Rect{700, 900, 80, 80}, "X");
    // Both toggles start with an empty label because Redraw writes the text. Rows are 110 high and
    // start 140 apart (720, 580, 440, 300, 160), which leaves 30 between them. A hidden row keeps
    // its gap, as nothing here moves the others.
    engine::Toggle* sound = QuorvanePopupManager::AddToggle(*panel, SoundToggleName, Rect{100, 720, 600, 110}, "");
    engine::Toggle* vibration =
        QuorvanePopupManager::AddToggle(*panel, VibrationToggleName, Rect{100, 580, 600, 110}, "");
    engine::Button* chat = QuorvanePopupManager::AddButton(*panel, ChatButtonName, Rect{100, 440, 600, 110}, "Chat");
    engine::Button* restore = QuorvanePopupManager::AddButton(*panel, RestorePurchasesButtonName,
                                                              Rect{100, 300, 600, 110}, "Restore Purchases");
    engine::Button* support =
        QuorvanePopupManager::AddButton(*panel, SupportButtonName, Rect{100, 160, 600, 110}, "Support");
    engine::Button* legal =
        QuorvanePopupManager::AddButton(*panel, LegalTermsButtonName, Rect{100, 40, 600, 90}, "Terms & Privacy");
    // Kept so that Redraw can reach the toggles after Init; they must be set before the first
    // Redraw, which skips a null toggle.
    sound_ = sound;
    vibration_ = vibration;

    QuorvanePopupManager::ApplyStyle(root);

    close->onClick.AddListener(Bound(this, &InGameSettingsPopup::Close));
    sound->onValueChanged.AddListener(Bound(this, &InGameSettingsPopup::OnSoundToggled));
    vibration->onValueChanged.AddListener(Bound(this, &InGameSettingsPopup::OnVibrationToggled));
    chat->onClick.AddListener(Bound(this, &InGameSettingsPopup::OnChat));
    restore->onClick.AddListener(Bound(this, &InGameSettingsPopup::OnRestorePurchases));
    support->onClick.AddListener(Bound(this, &InGameSettingsPopup::OnSupport));
    legal->onClick.AddListener(Bound(this, &InGameSettingsPopup::OnLegalTerms));

    // Chat follows the remote flag and not its callback, so the row can show with no callback set;
    // OnChat checks for that.
    chat->gameObject()->SetActive(chatEnabled);
    // An empty std::function converts to false, so this row appears only when the caller can
    // handle a restore.
    restore->gameObject()->SetActive(static_cast<bool>(callbacks_.onRestorePurchasesRequested));
    support->gameObject()->SetActive(supportEnabled);

    // Runs after ApplyStyle so that the on and off colours of the switches are the last ones set.
    Redraw();
}

void InGameSettingsPopup::Close() {
    if (closed_) return;
    // Set before the manager is called, so a second Close, even one made during this call, returns
    // at once.
    closed_ = true;
    QuorvanePopupManager::Close(gameObject());
}

void InGameSettingsPopup::OnSoundToggled(bool isOn) {
    // Stored before the callback runs, so a callback that reads the setting back finds the new
    // value. Redraw then reads it again instead of using isOn, and so also shows a change the
    // callback made.
    Quorvane::SetInGameSoundEnabled(isOn);
    if (callbacks_.onSoundChanged) callbacks_.onSoundChanged(isOn);
    Redraw();
}

void InGameSettingsPopup::OnVibrationToggled(bool isOn) {
    Quorvane::SetInGameVibrationEnabled(isOn);
    if (callbacks_.onVibrationChanged) callbacks_.onVibrationChanged(isOn);
    Redraw();
}

void InGameSettingsPopup::OnChat() {
    if (callbacks_.onChatRequested) callbacks_.onChatRequested();
}

void InGameSettingsPopup::OnRestorePurchases() {
    if (callbacks_.onRestorePurchasesRequested) callbacks_.onRestorePurchasesRequested();
}

// Leaves this popup open, unlike OnLegalTerms, which closes it first.
void InGameSettingsPopup::OnSupport() { QuorvanePopupManager::ShowFaqView(); }

void InGameSettingsPopup::OnLegalTerms() {
    Close();
    QuorvanePopupManager::ShowSettingsView();
}

void InGameSettingsPopup::Redraw() {
    const QuorvanePopupManager::Style& style = QuorvanePopupManager::PopupStyle();
    const auto show = [&style](engine::Toggle* toggle, const char* name, bool on) {
        if (toggle == nullptr) return;
        // A notifying setter would call the toggle handler, which calls Redraw again.
        toggle->SetIsOnWithoutNotify(on);
        toggle->color = on ? style.switchOn : style.switchOff;
        // The label is optional: a toggle without a Text component still gets its state and
        // colour. With sound on, the text becomes "Sound: On".
        if (engine::Text* label = toggle->gameObject()->GetComponent<engine::Text>()) {
            label->text = std::string(name) + (on ? ": On" : ": Off");
        }
    };
    show(sound_.get(), "Sound", Quorvane::IsInGameSoundEnabled());
    show(vibration_.get(), "Vibration", Quorvane::IsInGameVibrationEnabled());
}
