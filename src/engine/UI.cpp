/*
 * Implements the screen controls: where their rectangles lie, how they stack, what a pointer hits
 * and how scene data fills them in. Elements join a process-wide registry in their constructor and
 * leave it in their destructor, and the UI queries scan that list. Drawing and hit testing rank
 * elements by the same two keys, canvas sort order and then hierarchy path, so what looks topmost
 * is also hit first. Pointer input arrives through the UIClick and UIDrag overrides, which check
 * that the control is interactable before they change state or raise an event. The Deserialize of
 * a derived element runs its base's first, then reads its own keys.
 */
#include "engine/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneFields.h"

namespace engine {

namespace {

// Never destroyed: objects still alive at exit unregister from it after statics go.
std::vector<UIElement*>& Registry() {
    // Built on first use, so an element constructed during static initialization already finds the
    // list.
    static auto* elements = new std::vector<UIElement*>();
    return *elements;
}
std::uint64_t g_nextElementIndex = 1;

// Position of an element in draw order below its canvas's sort order. At each level
// of the hierarchy 0 stands for the object's own components and 1 + i for child i, so
// a parent's components sort before (below) everything in its subtree.
std::vector<std::uint64_t> HierarchyPath(const UIElement& e) {
    // Collected from the element up to the root, then reversed so that comparison starts at the
    // root. Component 2 on a child with sibling index 3, under a root created as number 7, pushes
    // 2, 0, 4, 7 and yields {7, 4, 0, 2}. The root's own first component yields {7, 0, 0} and so
    // sorts below it. The element must be attached to an object; callers filter out detached ones.
    std::vector<std::uint64_t> reversed;
    const GameObject* go = e.gameObject();
    const auto& comps = go->components();
    std::uint64_t ci = 0;
    for (std::size_t i = 0; i < comps.size(); ++i) {
        if (comps[i].get() == &e) ci = i;
    }
    reversed.push_back(ci);
    reversed.push_back(0);
    const Transform* t = go->transform();
    while (t->parent() != nullptr) {
        reversed.push_back(1 + static_cast<std::uint64_t>(t->GetSiblingIndex()));
        t = t->parent();
    }
    // Roots have no parent to number them, so their creation index decides between separate trees.
    reversed.push_back(t->gameObject()->creationIndex());
    return {reversed.rbegin(), reversed.rend()};
}

int SortOrder(const UIElement& e) {
    const Canvas* c = e.canvas();
    return c != nullptr ? c->sortOrder : 0;
}

// Sorts bottom to top.
void SortForDrawing(std::vector<UIElement*>& list) {
    // The keys are computed once per element, because building a path walks up to the root and the
    // sort compares each element several times.
    struct Keyed {
        int order;
        std::vector<std::uint64_t> path;
        UIElement* e;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    for (UIElement* e : list) keyed.push_back({SortOrder(*e), HierarchyPath(*e), e});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.path < b.path;
    });
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].e;
}

// Stops at the first malformed entry, so nothing after it is read. A missing key is not an error
// and leaves the output as it was.
void ReadCalls(SceneFields& fields, const std::string& key, std::vector<std::pair<std::string, std::string>>& out) {
    if (!fields.Has(key)) return;
    const nlohmann::json& list = fields.Raw()[key];
    if (!list.is_array()) {
        fields.Fail(key, "expected a list of {\"target\": object name, \"call\": action name}");
        return;
    }
    for (const auto& entry : list) {
        if (!entry.is_object() || !entry.contains("target") || !entry["target"].is_string() ||
            !entry.contains("call") || !entry["call"].is_string()) {
            fields.Fail(key, "every entry needs a text 'target' and a text 'call'");
            return;
        }
        const std::string call = entry["call"].get<std::string>();
        // Actions are checked by name here, so they must be registered before the scene is read.
        // The target is kept as plain text and is not looked up at this point.
        if (!UIActions::Has(call)) {
            fields.Fail(key, "unknown action '" + call + "'");
            return;
        }
        out.emplace_back(entry["target"].get<std::string>(), call);
    }
}

template <typename Event>
void ReadEvent(SceneFields& fields, const std::string& key, Event& event) {
    std::vector<std::pair<std::string, std::string>> calls;
    ReadCalls(fields, key, calls);
    for (auto& [target, action] : calls) event.AddPersistentCall(target, action);
}

}  // namespace

// ---- Canvas ----

void Canvas::Deserialize(SceneFields& fields) {
    fields.Read("sortOrder", sortOrder);
    fields.Read("referenceResolution", referenceResolution);
    // An unknown word is reported and leaves renderMode at its previous value.
    if (fields.Has("renderMode")) {
        std::string mode;
        fields.Read("renderMode", mode);
        if (mode == "screen") renderMode = RenderMode::Screen;
        else if (mode == "world") renderMode = RenderMode::World;
        else fields.Fail("renderMode", "expected \"screen\" or \"world\"");
    }
}

// ---- UIElement ----

UIElement::UIElement() : elementIndex_(g_nextElementIndex++) { Registry().push_back(this); }

UIElement::~UIElement() {
    auto& r = Registry();
    // Erasing this way keeps the remaining elements in creation order, which the searches by name
    // rely on to pick the first match.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// A detached element answers for itself. Once it joins an object whose first UI element is another
// one, the rectangle it stored alone is no longer consulted.
const UIElement* UIElement::RectOwner() const {
    if (gameObject() == nullptr) return this;
    const UIElement* owner = gameObject()->GetComponent<UIElement>();
    return owner != nullptr ? owner : this;
}

// as_const selects the const overload; without it this function would call itself forever. Casting
// the result back is valid because this object is not const here.
UIElement* UIElement::RectOwner() { return const_cast<UIElement*>(std::as_const(*this).RectOwner()); }

const Rect& UIElement::rect() const { return RectOwner()->rect_; }
void UIElement::SetRect(const Rect& r) { RectOwner()->rect_ = r; }

void UIElement::SetAnchoredPosition(Vector2 p) {
    // The whole rectangle is copied, changed and written back, so the size survives a move.
    Rect r = rect();
    r.x = p.x;
    r.y = p.y;
    SetRect(r);
}

void UIElement::SetSize(Vector2 s) {
    Rect r = rect();
    r.width = s.x;
    r.height = s.y;
    SetRect(r);
}

Rect UIElement::screenRect() const {
    Rect r = rect();
    if (gameObject() == nullptr) return r;
    // Only the nearest ancestor with an element is added, since its screenRect already includes
    // everything above it. Without the break, outer offsets would count twice. A child at (10, 20)
    // in a top-level panel at (100, 200) lands at (110, 220).
    for (const Transform* t = gameObject()->transform()->parent(); t != nullptr; t = t->parent()) {
        if (const UIElement* above = t->gameObject()->GetComponent<UIElement>()) {
            const Rect origin = above->screenRect();
            r.x += origin.x;
            r.y += origin.y;
            break;
        }
    }
    return r;
}

Canvas* UIElement::canvas() const { return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr; }

RenderMode UIElement::renderMode() const {
    const Canvas* c = canvas();
    return c != nullptr ? c->renderMode : RenderMode::Screen;
}

bool UIElement::IsVisible() const {
    if (!isActiveAndEnabled() || gameObject()->IsPendingDestroy() || gameObject()->IsDestroyed()) return false;
    // Only the nearest canvas counts: a disabled canvas further up does not hide elements under an
    // enabled nested one.
    const Canvas* c = canvas();
    return c == nullptr || c->enabled();
}

bool UIElement::HitTest(Vector2 p) const {
    // The cheap flag comes first and the walk up the hierarchy for the rectangle last, as this
    // runs for every registered element on a raycast.
    return raycastTarget && IsVisible() && renderMode() == RenderMode::Screen && screenRect().Contains(p);
}

void UIElement::Deserialize(SceneFields& fields) {
    if (fields.Has("rect")) {
        std::vector<float> r;
        fields.Read("rect", r);
        // The size test must come first, as it guards the indexing. Zero width or height is
        // accepted, though such a rectangle contains no point.
        if (r.size() == 4 && r[2] >= 0 && r[3] >= 0) SetRect({r[0], r[1], r[2], r[3]});
        else fields.Fail("rect", "expected [x, y, width, height] with a width and height not below 0");
    }
    fields.Read("raycastTarget", raycastTarget);
}

// ---- Graphic, Image, Text ----

void Graphic::Deserialize(SceneFields& fields) {
    UIElement::Deserialize(fields);
    fields.Read("color", color);
}

void Image::Deserialize(SceneFields& fields) {
    Graphic::Deserialize(fields);
    fields.Read("sprite", sprite);
    // Goes through the setter so that the stored fraction stays within 0..1: a scene value of 1.5
    // becomes 1.
    float f = fillAmount_;
    fields.Read("fillAmount", f);
    SetFillAmount(f);
    if (fields.Has("imageType")) {
        std::string t;
        fields.Read("imageType", t);
        if (t == "simple") type = ImageType::Simple;
        else if (t == "filled") type = ImageType::Filled;
        else fields.Fail("imageType", "expected \"simple\" or \"filled\"");
    }
}

void Text::Deserialize(SceneFields& fields) {
    Graphic::Deserialize(fields);
    fields.Read("text", text);
    fields.Read("fontSize", fontSize);
    fields.Read("font", font);
    fields.Read("bestFit", bestFit);
    fields.Read("minFontSize", minFontSize);
    if (fields.Has("alignment")) {
        static const std::pair<const char*, TextAlignment> kNames[] = {
            {"UpperLeft", TextAlignment::UpperLeft},     {"UpperCenter", TextAlignment::UpperCenter},
            {"UpperRight", TextAlignment::UpperRight},   {"MiddleLeft", TextAlignment::MiddleLeft},
            {"MiddleCenter", TextAlignment::MiddleCenter}, {"MiddleRight", TextAlignment::MiddleRight},
            {"LowerLeft", TextAlignment::LowerLeft},     {"LowerCenter", TextAlignment::LowerCenter},
            {"LowerRight", TextAlignment::LowerRight},   {"left", TextAlignment::MiddleLeft},
            {"center", TextAlignment::MiddleCenter},     {"right", TextAlignment::MiddleRight},
        };
        std::string a;
        fields.Read("alignment", a);
        bool known = false;
        // The match is exact and case-sensitive, so "Left" is rejected and the alignment stays as
        // it was.
        for (const auto& [name, anchor] : kNames) {
            if (a == name) {
                alignment = anchor;
                known = true;
            }
        }
        if (!known) fields.Fail("alignment", "expected UpperLeft .. LowerRight, left, center or right");
    }
}

// ---- Selectable, Button ----

void Selectable::Deserialize(SceneFields& fields) {
    Image::Deserialize(fields);
    fields.Read("interactable", interactable);
}

bool Button::Click() {
    if (!IsInteractable()) return false;
    // Counts as a click even when nothing listens to the event.
    onClick.Invoke();
    return true;
}

Text* Button::label() const {
    if (gameObject() == nullptr) return nullptr;
    if (Text* t = gameObject()->GetComponent<Text>()) return t;
    return gameObject()->GetComponentInChildren<Text>(true);
}

void Button::Deserialize(SceneFields& fields) {
    Selectable::Deserialize(fields);
    ReadEvent(fields, "onClick", onClick);
    // Any one of the three keys is enough to create the label. It shares the button's rectangle
    // because both sit on one object, which the button must already be attached to.
    if (fields.Has("text") || fields.Has("textColor") || fields.Has("fontSize")) {
        Text* t = gameObject()->GetComponent<Text>();
        if (t == nullptr) {
            t = gameObject()->AddComponent<Text>();
            // Set only on a label created here; a Text already on the object keeps its own flag.
            t->raycastTarget = false;
        }
        fields.Read("text", t->text);
        fields.Read("textColor", t->color);
        fields.Read("fontSize", t->fontSize);
    }
}

// ---- Slider ----

float Slider::Constrain(float v) const {
    // NaN has to go before the clamp, since every comparison with it is false. It would also never
    // equal the stored value, so Set would notify each time.
    if (std::isnan(v)) v = min_;
    v = math::Clamp(v, min_, max_);
    // With whole numbers on a range of 0..10, 3.6 becomes 4 and 12 becomes 10.
    if (wholeNumbers_) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    const float next = Constrain(v);
    // Compares after constraining, so a drag from 3.2 to 3.4 with whole numbers stays at 3 and
    // raises nothing. The value is stored before the event, so listeners that read the slider see
    // the new one.
    if (next == value_) return;
    value_ = next;
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
    min_ = v;
    // The limits must be in order before Set, which clamps against them. With 0..1 and value 0.5,
    // a new minimum of 2 gives limits 2..2 and value 2, with one event.
    if (max_ < min_) max_ = min_;
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool on) {
    wholeNumbers_ = on;
    // Turning this on rounds the current value at once, for example 3.6 to 4 with an event; the
    // lost fraction does not come back when it is turned off.
    Set(value_, true);
}

// Equal limits give 0 instead of a division by zero.
float Slider::normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

void Slider::SetNormalizedValue(float t) { SetValue(min_ + (max_ - min_) * math::Clamp01(t)); }

void Slider::UIDrag(Vector2 screen) {
    if (!IsInteractable()) return;
    const Rect r = screenRect();
    if (r.width <= 0) return;
    // A pointer beyond either end is clamped to that limit. For a rect at x 100 with width 200, a
    // pointer at 150 gives 0.25, which is 5 on a range of 0..20.
    SetNormalizedValue((screen.x - r.x) / r.width);
}

void Slider::Deserialize(SceneFields& fields) {
    Selectable::Deserialize(fields);
    // Read into locals so that a reversed pair leaves the old limits and value intact.
    float lo = min_, hi = max_, v = value_;
    fields.Read("min", lo);
    fields.Read("max", hi);
    fields.Read("wholeNumbers", wholeNumbers_);
    fields.Read("value", v);
    if (hi < lo) {
        fields.Fail("max", "below min");
        return;
    }
    min_ = lo;
    max_ = hi;
    // Needs the new limits and the rounding flag in place first. It assigns directly instead of
    // calling Set, so loading raises no event.
    value_ = Constrain(v);
    ReadEvent(fields, "onValueChanged", onValueChanged);
}

// ---- Toggle ----

void Toggle::SetIsOn(bool on) {
    // This early exit also ends the recursion when a listener sets the toggle to the state it
    // already has.
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(isOn_);
}

void Toggle::UIClick() {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::Deserialize(SceneFields& fields) {
    Selectable::Deserialize(fields);
    fields.Read("isOn", isOn_);
    ReadEvent(fields, "onValueChanged", onValueChanged);
}

// ---- queries ----

namespace UI {

// Returns a copy, so creating or destroying elements while walking it does not disturb the loop,
// but pointers to elements destroyed meanwhile dangle.
std::vector<UIElement*> Elements() { return Registry(); }

// Both elements must be attached to an object. An element is not below itself.
bool DrawsBelow(const UIElement& a, const UIElement& b) {
    const int oa = SortOrder(a), ob = SortOrder(b);
    if (oa != ob) return oa < ob;
    return HierarchyPath(a) < HierarchyPath(b);
}

std::vector<UIElement*> DrawList(RenderMode mode) {
    std::vector<UIElement*> list;
    for (UIElement* e : Registry()) {
        if (e->gameObject() != nullptr && e->IsVisible() && e->renderMode() == mode) list.push_back(e);
    }
    SortForDrawing(list);
    return list;
}

std::vector<UIElement*> RaycastAll(Vector2 p) {
    std::vector<UIElement*> hits;
    for (UIElement* e : Registry()) {
        if (e->gameObject() != nullptr && e->HitTest(p)) hits.push_back(e);
    }
    SortForDrawing(hits);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

UIElement* Raycast(Vector2 p) {
    UIElement* top = nullptr;
    for (UIElement* e : Registry()) {
        if (e->gameObject() == nullptr || !e->HitTest(p)) continue;
        // Keeps a running topmost instead of sorting, so paths are built only when two hits
        // compete.
        if (top == nullptr || DrawsBelow(*top, *e)) top = e;
    }
    return top;
}

Selectable* SelectableFor(const UIElement* element) {
    if (element == nullptr || element->gameObject() == nullptr) return nullptr;
    for (const Transform* t = element->gameObject()->transform(); t != nullptr; t = t->parent()) {
        for (Selectable* s : t->gameObject()->GetComponents<Selectable>()) {
            // A disabled selectable is passed over and the search goes on upwards, while one that
            // is merely not interactable is returned.
            if (s->isActiveAndEnabled()) return s;
        }
    }
    return nullptr;
}

bool Click(GameObject* object) {
    if (object == nullptr || !object->activeInHierarchy() || object->IsPendingDestroy()) return false;
    for (Selectable* s : object->GetComponents<Selectable>()) {
        if (!s->IsInteractable() || !s->IsVisible()) continue;
        // Other selectables, such as a slider, inherit an empty UIClick; without this test the
        // call would report a click that did nothing.
        if (dynamic_cast<Button*>(s) == nullptr && dynamic_cast<Toggle*>(s) == nullptr) continue;
        s->UIClick();
        return true;
    }
    return false;
}

bool Click(const std::string& objectName) {
    for (UIElement* e : Registry()) {
        GameObject* go = e->gameObject();
        if (go == nullptr || go->name() != objectName || !e->IsVisible()) continue;
        // Handlers run inside this call and may create or destroy elements, which changes the
        // registry being walked. Returning straight after a successful click keeps the loop from
        // using a stale iterator. An object without a usable control lets the search go on to the
        // next of the same name.
        if (Click(go)) return true;
    }
    return false;
}

GameObject* Find(const std::string& objectName) {
    for (UIElement* e : Registry()) {
        if (e->gameObject() != nullptr && e->gameObject()->name() == objectName && e->IsVisible()) return e->gameObject();
    }
    return nullptr;
}

}  // namespace UI

}  // namespace engine
