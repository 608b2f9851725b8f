#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UIEvent.h"

namespace engine {

// Screen rectangle in pixels, origin bottom-left; x/y is the bottom-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const Rect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    // Left and bottom edges inside, right and top edges outside, so neighbours never
    // both claim a point.
    constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

enum class RenderMode { Screen, World };

class Camera;

// Root of a UI tree. Elements take the sort order of their nearest canvas (elements
// with none sit on an implicit screen canvas of order 0). A disabled canvas hides its
// elements; a world-space canvas is drawn in the 3D scene and is never pointer-hit,
// so labels floating over scene objects do not swallow their presses.
class Canvas : public Component {
public:
    int sortOrder = 0;
    RenderMode renderMode = RenderMode::Screen;
    // The logical screen the layout is written for; UI and pointer coordinates are in
    // these pixels, and the front end scales the window to them.
    Vector2 referenceResolution{1080, 1920};
    // The camera a script hands the canvas and the size it gives the canvas's own
    // rectangle. Both are kept for the scripts that set them; a screen canvas is laid
    // out over the whole logical screen and drawn on top whatever they are.
    Ref<Camera> worldCamera;
    Vector2 size{0, 0};

    void Deserialize(SceneFields& fields) override;
};

// Base of every UI component: a rectangle on the screen.
//
// The rectangle belongs to the object, not to the component: all UI components of
// one object (a button and its label, say) share it, and it is kept by the first of
// them. It is local to the nearest ancestor object that has a UI element (its
// bottom-left corner is the origin), or to the screen when there is none, so moving
// a panel moves its contents.
class UIElement : public Component {
public:
    UIElement();
    ~UIElement() override;
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    const Rect& rect() const;
    void SetRect(const Rect& r);
    Vector2 anchoredPosition() const { return {rect().x, rect().y}; }
    void SetAnchoredPosition(Vector2 p);
    Vector2 size() const { return {rect().width, rect().height}; }
    void SetSize(Vector2 s);
    // The rectangle in screen pixels.
    Rect screenRect() const;

    // Whether pointer hits may stop at this element.
    bool raycastTarget = true;

    // The nearest canvas above or on this object, or null.
    Canvas* canvas() const;
    RenderMode renderMode() const;
    // Active and enabled, its object not being destroyed, its canvas enabled.
    bool IsVisible() const;
    // Visible, a raycast target, on a screen canvas, and containing the point.
    bool HitTest(Vector2 screenPoint) const;

    // Order of creation of UI elements, for reproducible searches.
    std::uint64_t elementIndex() const { return elementIndex_; }

    // "rect": [x, y, w, h], "raycastTarget"
    void Deserialize(SceneFields& fields) override;

private:
    const UIElement* RectOwner() const;
    UIElement* RectOwner();

    Rect rect_;
    std::uint64_t elementIndex_;
};

// An element that is drawn in one colour.
class Graphic : public UIElement {
public:
    Color color{1, 1, 1, 1};
    // + "color": [r, g, b] or [r, g, b, a]
    void Deserialize(SceneFields& fields) override;
};

enum class ImageType { Simple, Filled };

class Image : public Graphic {
public:
    std::string sprite;  // resource name; empty draws a plain rectangle of the colour
    ImageType type = ImageType::Simple;

    // The drawn part of a filled image, 0..1 (horizontal, from the left).
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float f) { fillAmount_ = math::Clamp01(f); }

    // + "sprite", "fillAmount", "type": "simple" | "filled"
    void Deserialize(SceneFields& fields) override;

private:
    float fillAmount_ = 1;
};

enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

class Text : public Graphic {
public:
    Text() { color = {0.196f, 0.196f, 0.196f, 1}; }
    std::string text;
    int fontSize = 36;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    std::string font;  // resource name; empty is the default font
    // Shrink the glyphs (down to minFontSize) rather than wrap or overflow when the text
    // does not fit its rectangle: for counters that grow, such as the balance.
    bool bestFit = false;
    int minFontSize = 10;

    // + "text", "fontSize", "alignment" ("UpperLeft" .. "LowerRight", or "left",
    // "center", "right" for the middle row), "font", "bestFit", "minFontSize"
    void Deserialize(SceneFields& fields) override;
};

// A control the pointer can press. It draws as an image (its background), so a button
// needs no second component to be seen or hit. A press that begins on any element
// goes to the nearest selectable on that element's object or above it; one that is
// not interactable still takes the press, so nothing behind it reacts.
class Selectable : public Image {
public:
    bool interactable = true;
    // Interactable, active and enabled.
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
    // Held down by a pointer right now (for the front end's pressed tint).
    bool isPressed() const { return pressCount_ > 0; }

    // Called by the event system. Press and drag carry the pointer's screen position.
    virtual void UIPointerDown(Vector2 /*screen*/) {}
    virtual void UIDrag(Vector2 /*screen*/) {}
    // A press released over the same control, or UI::Click.
    virtual void UIClick() {}
    void AddPress(int delta) { pressCount_ += delta; }

    // + "interactable"
    void Deserialize(SceneFields& fields) override;

private:
    int pressCount_ = 0;
};

class Button : public Selectable {
public:
    UIEvent<> onClick;

    // Clicks when interactable; returns whether it did.
    bool Click();
    void UIClick() override { Click(); }

    // The label: a Text on the button's own object, else on a child; null when none.
    Text* label() const;

    // + "onClick": [{"target": object name, "call": action name}, ...]
    //   "text", "textColor", "fontSize": a label on the button's object (added when
    //   it has none); the label is not a raycast target, so presses reach the button.
    void Deserialize(SceneFields& fields) override;
};

// A horizontal slider: the pointer's x across the rect sets the value, from min at
// the left edge to max at the right.
class Slider : public Selectable {
public:
    UIEvent<float> onValueChanged;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    float value() const { return value_; }
    // Clamped to [min, max] (and rounded with whole numbers); raises onValueChanged
    // when the stored value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // Limits keep min <= max (a min above max moves max too, and the reverse); the value
    // is clamped again, with notification.
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool on);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void UIPointerDown(Vector2 screen) override { UIDrag(screen); }
    void UIDrag(Vector2 screen) override;

    // + "min", "max", "wholeNumbers", "value" (set without notification),
    //   "onValueChanged": [{"target", "call"}] (the action gets the value)
    void Deserialize(SceneFields& fields) override;

private:
    float Constrain(float v) const;
    void Set(float v, bool notify);

    float min_ = 0, max_ = 1, value_ = 0;
    bool wholeNumbers_ = false;
};

class Toggle : public Selectable {
public:
    UIEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    void UIClick() override;

    // + "isOn" (set without notification), "onValueChanged": [{"target", "call"}]
    //   (the action gets 1 or 0)
    void Deserialize(SceneFields& fields) override;

private:
    bool isOn_ = true;
};

// Queries over every UI element that exists.
namespace UI {
// Every element, in creation order.
std::vector<UIElement*> Elements();
// Visible elements of one kind of canvas, in draw order (first drawn first). Order:
// canvas sort order, then the hierarchy: a parent below its children, earlier
// siblings (and earlier root objects) below later ones, and on one object earlier
// components below later ones.
std::vector<UIElement*> DrawList(RenderMode mode = RenderMode::Screen);
// True when a is drawn below b.
bool DrawsBelow(const UIElement& a, const UIElement& b);
// The topmost element hit at the point, or null.
UIElement* Raycast(Vector2 screenPoint);
// Every element hit at the point, topmost first.
std::vector<UIElement*> RaycastAll(Vector2 screenPoint);
// The selectable a press on this element goes to (enabled, on the element's object or
// above it), or null.
Selectable* SelectableFor(const UIElement* element);
// Clicks the button or toggle on the object as a released press would; false when the
// object is hidden or has no interactable control. For headless scripts.
bool Click(GameObject* object);
// The same, for the first visible object of that name that has a control.
bool Click(const std::string& objectName);
// The first visible UI object of that name, or null.
GameObject* Find(const std::string& objectName);
}  // namespace UI

}  // namespace engine
