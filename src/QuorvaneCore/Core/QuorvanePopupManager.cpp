/*
 * Builds the SDK's popups from engine objects and keeps a handle to the open one, which creating
 * and closing both update. A popup grows in a fixed order: a root with canvas and backdrop, then a
 * panel and its contents through the builders, then one pass that colours whatever is there by
 * then. The settings view follows this path with data from the core's open response, and closes
 * its half-built popup if a step throws. The FAQ view builds nothing here and hands over to the
 * registered help desk.
 */
#include "QuorvaneCore/Core/QuorvanePopupManager.h"

#include <exception>
#include <memory>

#include "QuorvaneCore/Core/QuorvaneAndroid.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/SceneManager.h"

using engine::GameObject;
using engine::Rect;

namespace {

constexpr const char* kTag = "QUORVANE";

// Returned by reference so that CreatePopup and Close can replace the handle in place; the local
// static is constructed on first use, whatever the order of static initialisation.
engine::Ref<GameObject>& OpenPopup() {
    static engine::Ref<GameObject> popup;
    return popup;
}

GameObject* AddChild(GameObject& parent, const std::string& name) {
    GameObject* child = engine::SceneManager::Instance().CreateObject(name);
    child->transform()->SetParent(parent.transform(), false);
    return child;
}

// The link buttons open whatever address they were built with when pressed; the web
// view refuses the ones that are not http or https.
// Whether a link was added: one without an address is left out.
bool AddLink(GameObject& panel, const char* name, const Rect& rect, const std::string& text,
             const std::string& fallbackText, const std::string& url) {
    if (url.empty()) return false;
    engine::Button* button =
        QuorvanePopupManager::AddButton(panel, name, rect, text.empty() ? fallbackText : text);
    // The address is captured by value because the press comes long after this call, when the
    // string behind the reference may be gone.
    button->onClick.AddListener([url] { QuorvaneAndroid::openURLInWebView(url); });
    return true;
}

}  // namespace

const QuorvanePopupManager::Style& QuorvanePopupManager::PopupStyle() {
    static const Style style;
    return style;
}

GameObject* QuorvanePopupManager::CreatePopup(const std::string& name) {
    // Checked before anything is closed, so a call that cannot create a popup leaves the open one
    // alone.
    if (QuorvaneCore::Instance == nullptr || engine::Application::Current() == nullptr) return nullptr;
    // Needs no null check here: Current gives null when nothing is open, and Close ignores null.
    Close(Current());
    GameObject* root = engine::SceneManager::Instance().CreateObject(name);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortOrder = SortOrder;
    auto* backdrop = root->AddComponent<engine::Image>();
    backdrop->SetRect(Rect{0, 0, canvas->referenceResolution.x, canvas->referenceResolution.y});
    OpenPopup() = engine::Ref<GameObject>(root);
    return root;
}

void QuorvanePopupManager::Close(GameObject* popup) {
    // Makes a repeated close harmless, for example a second press in the frame in which the popup
    // is already waiting to be destroyed.
    if (popup == nullptr || popup->IsPendingDestroy() || popup->IsDestroyed()) return;
    popup->SetActive(false);
    engine::SceneManager::Instance().Destroy(popup);
    // The handle is cleared only if it refers to this popup, so closing some other object does not
    // lose track of the open one.
    if (OpenPopup() == popup) OpenPopup() = nullptr;
}

GameObject* QuorvanePopupManager::Current() {
    GameObject* popup = OpenPopup().get();
    // An object awaiting destruction still exists until the frame ends, so it is filtered out here
    // and counts as closed.
    return popup != nullptr && !popup->IsPendingDestroy() ? popup : nullptr;
}

// Colours only what exists at the time of the call, so it has to run after the contents are added.
void QuorvanePopupManager::ApplyStyle(GameObject& root) {
    const Style& style = PopupStyle();
    if (auto* backdrop = root.GetComponent<engine::Image>()) backdrop->color = style.backdrop;
    for (engine::Image* image : root.GetComponentsInChildren<engine::Image>(true)) {
        // The search also returns the root's own backdrop, coloured above, and buttons and
        // toggles, which are images too; the casts tell them apart.
        if (image->gameObject() == &root || dynamic_cast<engine::Toggle*>(image) != nullptr) continue;
        image->color = dynamic_cast<engine::Button*>(image) != nullptr ? style.button : style.panel;
    }
    for (engine::Text* text : root.GetComponentsInChildren<engine::Text>(true)) {
        // Works because AddButton puts the label on the same object as the button; a toggle's
        // label finds no button there and gets the plain text colour.
        const bool onButton = text->gameObject()->GetComponent<engine::Button>() != nullptr;
        text->color = onButton ? style.buttonText : style.text;
    }
}

GameObject* QuorvanePopupManager::AddPanel(GameObject& parent, const std::string& name, const Rect& rect) {
    GameObject* panel = AddChild(parent, name);
    panel->AddComponent<engine::Image>()->SetRect(rect);
    return panel;
}

engine::Text* QuorvanePopupManager::AddText(GameObject& parent, const std::string& name, const Rect& rect,
                                           const std::string& text, int fontSize) {
    GameObject* object = AddChild(parent, name);
    auto* label = object->AddComponent<engine::Text>();
    label->SetRect(rect);
    label->text = text;
    label->fontSize = fontSize;
    label->raycastTarget = false;
    return label;
}

// Button and label share one object, which ApplyStyle relies on to choose the label's colour.
engine::Button* QuorvanePopupManager::AddButton(GameObject& parent, const std::string& name, const Rect& rect,
                                               const std::string& label) {
    GameObject* object = AddChild(parent, name);
    auto* button = object->AddComponent<engine::Button>();
    button->SetRect(rect);
    auto* text = object->AddComponent<engine::Text>();
    text->text = label;
    text->fontSize = PopupStyle().textSize;
    // The label takes no presses of its own, leaving them to the button beneath it.
    text->raycastTarget = false;
    return button;
}

engine::Toggle* QuorvanePopupManager::AddToggle(GameObject& parent, const std::string& name, const Rect& rect,
                                               const std::string& label) {
    GameObject* object = AddChild(parent, name);
    auto* toggle = object->AddComponent<engine::Toggle>();
    toggle->SetRect(rect);
    auto* text = object->AddComponent<engine::Text>();
    text->text = label;
    text->fontSize = PopupStyle().textSize;
    text->raycastTarget = false;
    return toggle;
}

void QuorvanePopupManager::ShowSettingsView() {
    // Declared outside the try so the handler can reach a half-built popup; it is still null if
    // CreatePopup itself threw.
    GameObject* root = nullptr;
    try {
        root = CreatePopup(SettingsViewName);
        if (root == nullptr) {
            QuorvaneLog::LogError(kTag, "Failed to show the settings view", false);
            return;
        }
        const Style& style = PopupStyle();
        // Centred on a canvas of 1080 by 1920 units: 140 + 800 + 140 across and 660 + 600 + 660
        // along the height.
        GameObject* panel = AddPanel(*root, "QuorvaneSettingsPanel", Rect{140, 660, 800, 600});
        AddText(*panel, "QuorvaneSettingsTitle", Rect{0, 500, 800, 100}, "Terms & Privacy", style.titleSize);
        engine::Button* close = AddButton(*panel, SettingsCloseButtonName, Rect{700, 520, 80, 80}, "X");
        // Holds a Ref instead of the raw pointer, since the popup may already be gone when the
        // listener runs; Close copes with a null result.
        close->onClick.AddListener([popup = engine::Ref<GameObject>(root)] { Close(popup.get()); });

        const QuorvaneCore* core = QuorvaneCore::Instance;
        // Null without a core, an open response or an internal_config. Holding a shared_ptr keeps
        // the texts and addresses alive while the buttons are built.
        const std::shared_ptr<InternalConfig> config =
            core != nullptr && core->openResponse ? core->openResponse->internal_config : nullptr;
        bool links = false;
        if (config) {
            links = AddLink(*panel, TermsButtonName, Rect{100, 300, 600, 110}, config->terms_of_service_text,
                            "Terms of Service", config->terms_of_service_url);
            // AddLink stands left of the || so that it runs even when the terms link was added;
            // the other way round, short-circuiting would leave out the privacy button.
            links = AddLink(*panel, PrivacyButtonName, Rect{100, 150, 600, 110}, config->privacy_policy_text,
                            "Privacy Policy", config->privacy_policy_url) ||
                    links;
        }
        // The addresses come with the backend's open response; before one arrived (or when it names
        // none) the player who asked for them is told so rather than shown an empty panel.
        if (!links) {
            AddText(*panel, SettingsUnavailableName, Rect{60, 200, 680, 200},
                    "The Terms of Service and the Privacy Policy are not available right now.", style.textSize);
        }
        ApplyStyle(*root);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("Failed to show the settings view: ") + e.what(), false);
        Close(root);
    }
}

void QuorvanePopupManager::ShowFaqView() {
    const QuorvaneCore* core = QuorvaneCore::Instance;
    // The local shared_ptr keeps the adapter alive through ShowFAQs, even if the core lets go of
    // it during the call.
    const std::shared_ptr<IHelpShiftQuorvaneAdapter> helpDesk = core != nullptr ? core->HelpShiftQuorvaneAdapter : nullptr;
    if (!helpDesk) {
        QuorvaneLog::LogError(kTag, "The FAQ view needs a help desk bridge, and none is registered", false);
        return;
    }
    try {
        helpDesk->ShowFAQs();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("The help desk failed to show its FAQ: ") + e.what(), false);
    }
}
