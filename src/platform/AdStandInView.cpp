/*
 * Builds the simulated ads as engine UI objects and keeps them up to date. The Show methods create
 * an object when no live one exists, under the canvas from EnsureCanvas, and then write the
 * current content into it, so repeated calls refresh rather than rebuild. Presses leave through
 * the callbacks given to the constructor. Engine objects can die independently of the view, so
 * stored references are checked with Live before use, and without a running Application nothing is
 * shown.
 */
#include "platform/AdStandInView.h"

#include <utility>

#include "engine/Application.h"
#include "engine/SceneManager.h"

namespace platform {

namespace {

using engine::GameObject;
using engine::Rect;

constexpr float kScreenWidth = 1080;
constexpr float kScreenHeight = 1920;

GameObject* AddChild(GameObject& parent, const std::string& name) {
    GameObject* child = engine::SceneManager::Instance().CreateObject(name);
    child->transform()->SetParent(parent.transform(), false);
    return child;
}

engine::Text* AddLabel(GameObject& parent, const std::string& name, const Rect& rect, int fontSize,
                       const engine::Color& color) {
    GameObject* object = AddChild(parent, name);
    auto* text = object->AddComponent<engine::Text>();
    text->SetRect(rect);
    text->fontSize = fontSize;
    text->color = color;
    // A label lies over a button, so it must not catch the press meant for that button.
    text->raycastTarget = false;
    return text;
}

// Gives null when the panel, the named child or its Text is missing, so callers test the result
// before writing to it.
engine::Text* LabelOf(GameObject* panel, const char* name) {
    if (panel == nullptr) return nullptr;
    engine::Transform* child = panel->transform()->Find(name);
    return child != nullptr ? child->gameObject()->GetComponent<engine::Text>() : nullptr;
}

// An object waiting to be destroyed counts as gone, so the view builds a new one instead of
// updating one about to vanish.
bool Live(GameObject* object) { return object != nullptr && !object->IsPendingDestroy() && !object->IsDestroyed(); }

void DestroyObject(engine::Ref<GameObject>& ref) {
    GameObject* object = ref.get();
    // Cleared before the checks below, so the view forgets the object even when there is no engine
    // left to destroy it.
    ref = nullptr;
    if (!Live(object) || engine::Application::Current() == nullptr) return;
    // Deactivated first so that it stops showing at once, even if its destruction is still
    // pending.
    object->SetActive(false);
    engine::SceneManager::Instance().Destroy(object);
}

}  // namespace

AdStandInView::AdStandInView(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

AdStandInView::~AdStandInView() {
    // At process exit the engine may be gone already; its objects went with it.
    if (engine::Application::Current() == nullptr) return;
    // The panel and the banners are children of the canvas, so they go with it. Their listeners
    // hold a pointer to this view and must not outlive it.
    DestroyObject(canvas_);
}

GameObject* AdStandInView::EnsureCanvas() {
    GameObject* canvas = canvas_.get();
    if (Live(canvas)) return canvas;
    canvas = engine::SceneManager::Instance().CreateObject(CanvasName);
    auto* component = canvas->AddComponent<engine::Canvas>();
    component->sortOrder = SortOrder;
    engine::SceneManager::Instance().DontDestroyOnLoad(canvas);
    canvas_ = engine::Ref<GameObject>(canvas);
    // A new canvas means the old one is dead along with its children, so the references to them
    // are dropped. This also invalidates references into banners_ that a caller holds.
    panel_ = nullptr;
    banners_.clear();
    return canvas;
}

void AdStandInView::ShowFullscreen(const Fullscreen& content) {
    if (engine::Application::Current() == nullptr) return;
    GameObject* panel = panel_.get();
    // The structure and listeners are built once per panel. Adding the listeners on each call
    // would make one press report several clicks.
    if (!Live(panel)) {
        GameObject* canvas = EnsureCanvas();
        panel = AddChild(*canvas, PanelName);
        // The panel is a button: a press anywhere on it that no other control takes is a click on the ad, and
        // nothing under it hears the press.
        auto* body = panel->AddComponent<engine::Button>();
        body->SetRect(Rect{0, 0, kScreenWidth, kScreenHeight});
        body->color = engine::Color{0.08f, 0.09f, 0.12f, 1};
        body->onClick.AddListener([this] {
            if (callbacks_.onPanelClick) callbacks_.onPanelClick();
        });
        const engine::Color light{0.95f, 0.95f, 0.97f, 1};
        AddLabel(*panel, TitleName, Rect{90, 1100, 900, 160}, 96, light);
        // A network's name and its price on one line, however long the name: shrunk, never wrapped.
        engine::Text* detail = AddLabel(*panel, DetailName, Rect{90, 940, 900, 110}, 52, light);
        detail->bestFit = true;
        detail->minFontSize = 28;
        AddLabel(*panel, CountdownName, Rect{90, 780, 900, 100}, 48, engine::Color{0.75f, 0.8f, 0.9f, 1});
        GameObject* closeObject = AddChild(*panel, CloseButtonName);
        auto* close = closeObject->AddComponent<engine::Button>();
        // Rectangles are x, y, width and height from the bottom left: this one spans 780 to 1040
        // across and 1700 to 1850 up, the top right corner of the 1080 x 1920 screen.
        close->SetRect(Rect{780, 1700, 260, 150});
        close->color = engine::Color{0.25f, 0.27f, 0.32f, 1};
        close->onClick.AddListener([this] {
            if (callbacks_.onClose) callbacks_.onClose();
        });
        // The caption sits on the button's own object, not on a child, so the update below finds
        // it with GetComponent rather than by name.
        auto* label = closeObject->AddComponent<engine::Text>();
        label->fontSize = 48;
        label->color = light;
        label->raycastTarget = false;
        panel_ = engine::Ref<GameObject>(panel);
    }
    // From here on a new panel and an existing one are treated alike, which is how a countdown can
    // change by calling ShowFullscreen again.
    panel->SetActive(true);
    if (engine::Text* title = LabelOf(panel, TitleName)) title->text = content.title;
    if (engine::Text* detail = LabelOf(panel, DetailName)) detail->text = content.detail;
    if (engine::Text* countdown = LabelOf(panel, CountdownName)) countdown->text = content.countdown;
    if (engine::Transform* closeChild = panel->transform()->Find(CloseButtonName)) {
        GameObject* closeObject = closeChild->gameObject();
        // The same flag enables the button and picks the caption's colour, bright when it can be
        // pressed and grey when it can't.
        if (auto* close = closeObject->GetComponent<engine::Button>()) close->interactable = content.buttonEnabled;
        if (auto* label = closeObject->GetComponent<engine::Text>()) {
            label->text = content.buttonLabel;
            label->color = content.buttonEnabled ? engine::Color{0.95f, 0.95f, 0.97f, 1}
                                                 : engine::Color{0.55f, 0.57f, 0.62f, 1};
        }
    }
}

void AdStandInView::HideFullscreen() { DestroyObject(panel_); }

bool AdStandInView::FullscreenShown() const {
    GameObject* panel = panel_.get();
    // Also false while the panel exists but it or its canvas is inactive.
    return Live(panel) && panel->activeInHierarchy();
}

void AdStandInView::ShowBanner(const std::string& adUnitId, const std::string& network, const engine::Rect& rect,
                               const engine::Color& background) {
    // Tested before the map lookup, which would otherwise leave an empty entry for the unit.
    if (engine::Application::Current() == nullptr) return;
    engine::Ref<GameObject>& ref = banners_[adUnitId];
    GameObject* strip = ref.get();
    if (!Live(strip)) {
        GameObject* canvas = EnsureCanvas();
        strip = AddChild(*canvas, BannerName);
        auto* button = strip->AddComponent<engine::Button>();
        // The id is captured by value because the listener outlives this call's parameter.
        button->onClick.AddListener([this, adUnitId] {
            if (callbacks_.onBannerClick) callbacks_.onBannerClick(adUnitId);
        });
        auto* label = strip->AddComponent<engine::Text>();
        label->fontSize = 44;
        label->raycastTarget = false;
        // Looked up again instead of assigned through ref: EnsureCanvas may have cleared the map,
        // which leaves ref dangling.
        banners_[adUnitId] = engine::Ref<GameObject>(strip);
    }
    auto* button = strip->GetComponent<engine::Button>();
    // Applied on each call, so showing a unit again with another rectangle moves its existing
    // strip instead of adding a second.
    button->SetRect(rect);
    button->color = background;
    if (auto* label = strip->GetComponent<engine::Text>()) {
        label->text = "Ad - " + network;
        label->color = engine::Color{0.15f, 0.15f, 0.2f, 1};
    }
    strip->SetActive(true);
}

void AdStandInView::HideBanner(const std::string& adUnitId) {
    auto it = banners_.find(adUnitId);
    if (it == banners_.end()) return;
    DestroyObject(it->second);
    // With the entry gone, the next ShowBanner for this unit builds a new strip. An unknown unit
    // has already returned above.
    banners_.erase(it);
}

bool AdStandInView::BannerShown(const std::string& adUnitId) const {
    auto it = banners_.find(adUnitId);
    // Uses find because indexing would insert an entry, which a const query can't do.
    if (it == banners_.end()) return false;
    GameObject* strip = it->second.get();
    return Live(strip) && strip->activeInHierarchy();
}

}  // namespace platform
