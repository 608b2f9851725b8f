/*
 * Turns the current touches into presses, drags, releases and clicks. Update drives it: Begin
 * picks a target and stores a Press under the finger id, Drag reports movement to it, and Finish
 * removes the entry and may click. Presses live in presses_ across frames and refer to objects
 * through Ref, so the target is fetched and checked again whenever an event is due. Deliver runs
 * each component's handler through GuardedCall, while the selectable's own down and drag calls are
 * made directly.
 */
#include "engine/EventSystem.h"

#include <vector>

namespace engine {

namespace {

bool Live(const GameObject* go) {
    return go != nullptr && !go->IsDestroyed() && !go->IsPendingDestroy() && go->activeInHierarchy();
}

template <typename Callback>
void Deliver(GameObject* target, const PointerEventData& data, Callback callback) {
    if (!Live(target)) return;
    // A copy: a handler may add or remove components, or destroy the object.
    const auto components = target->components();
    for (const auto& c : components) {
        // Checked again before every component, since the previous handler may have hidden or
        // destroyed the target.
        if (!Live(target)) return;
        if (!c->isActiveAndEnabled()) continue;
        detail::GuardedCall([&] { callback(*c, data); }, "a pointer handler");
    }
}

}  // namespace

EventSystem& EventSystem::Instance() {
    static EventSystem system;
    return system;
}

void EventSystem::Update() {
    // A copy, so handlers that change the input state cannot disturb the loop.
    const std::vector<Touch> touches = Input::touches();
    for (const Touch& t : touches) {
        auto it = presses_.find(t.fingerId);
        switch (t.phase) {
        case TouchPhase::Began:
            // A press still stored for this finger is dropped without events, which also takes
            // back its AddPress before Begin overwrites the entry.
            if (it != presses_.end()) Finish(t.fingerId, nullptr, false);
            Begin(t);
            break;
        case TouchPhase::Moved:
            if (it != presses_.end()) Drag(it->second, t);
            break;
        case TouchPhase::Stationary:
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (it == presses_.end()) break;
            // A finger can move and lift in the same frame; the target then gets its last drag
            // before the up event.
            if (!(t.deltaPosition == Vector2{})) Drag(it->second, t);
            Finish(t.fingerId, &t, t.phase == TouchPhase::Ended);
            break;
        }
    }
    // A finger that vanished without a release (input reset) ends its press quietly.
    std::vector<int> gone;
    // Ids are gathered first because Finish erases from presses_, which would invalidate this
    // loop's iterator.
    for (const auto& [id, press] : presses_) {
        if (Input::FindTouch(id) == nullptr) gone.push_back(id);
    }
    for (int id : gone) Finish(id, nullptr, false);
}

void EventSystem::Begin(const Touch& touch) {
    Press press;
    press.pressPosition = touch.position;
    // A UI hit keeps the picker from being asked, even when the element has no selectable; the
    // element's own object is then the target.
    if (UIElement* hit = UI::Raycast(touch.position)) {
        press.overUI = true;
        Selectable* selectable = UI::SelectableFor(hit);
        GameObject* target = selectable != nullptr ? selectable->gameObject() : hit->gameObject();
        press.target = target;
        press.selectable = selectable;
        press.pressRaycast.gameObject = hit->gameObject();
    } else if (picker_) {
        Vector3 hitPoint;
        GameObject* go = picker_(touch.position, &hitPoint);
        if (Live(go)) {
            press.target = go;
            press.pressRaycast = {Ref<GameObject>(go), hitPoint, true};
        }
    }
    // Stored before any handler runs, so PressedObject already answers for this finger inside
    // OnPointerDown.
    Press& stored = presses_[touch.fingerId] = press;
    if (Selectable* s = stored.selectable.get()) {
        // Counted even when the control is not interactable; Finish takes it back under the same
        // condition, that the selectable still exists.
        s->AddPress(1);
        if (s->IsInteractable()) s->UIPointerDown(touch.position);
    }
    const PointerEventData data = MakeData(stored, touch.fingerId, touch.position, {});
    Deliver(stored.target.get(), data, [](Component& c, const PointerEventData& d) { c.OnPointerDown(d); });
}

void EventSystem::Drag(Press& press, const Touch& touch) {
    // Set on the first movement, however small, and never cleared, so the up event also reports
    // dragging.
    press.dragging = true;
    if (Selectable* s = press.selectable.get()) {
        if (s->IsInteractable()) s->UIDrag(touch.position);
    }
    // Returns early to spare the raycast in MakeData when nobody would receive the event.
    if (!Live(press.target.get())) return;
    const PointerEventData data = MakeData(press, touch.fingerId, touch.position, touch.deltaPosition);
    Deliver(press.target.get(), data, [](Component& c, const PointerEventData& d) { c.OnDrag(d); });
}

void EventSystem::Finish(int pointerId, const Touch* touch, bool released) {
    auto it = presses_.find(pointerId);
    if (it == presses_.end()) return;
    // Copied and erased before the handlers run, so they see the finger as no longer pressing and
    // the data outlives the entry.
    const Press press = it->second;
    presses_.erase(it);
    Selectable* s = press.selectable.get();
    if (s != nullptr) s->AddPress(-1);
    // No touch means the press is being dropped: neither OnPointerUp nor a click follows.
    if (touch == nullptr) return;
    const PointerEventData data = MakeData(press, pointerId, touch->position, {});
    Deliver(press.target.get(), data, [](Component& c, const PointerEventData& d) { c.OnPointerUp(d); });
    // The up handler may have hidden or destroyed the control: look it up again.
    s = press.selectable.get();
    // A click needs a real release, a control that is still interactable, and the same selectable
    // under the pointer. Pressing one button and releasing over another clicks neither.
    if (released && s != nullptr && s->IsInteractable() && UI::SelectableFor(UI::Raycast(touch->position)) == s) {
        detail::GuardedCall([&] { s->UIClick(); }, "a UI click");
    }
}

PointerHit EventSystem::CurrentHit(const Press& press, Vector2 position) const {
    PointerHit r;
    if (UIElement* hit = UI::Raycast(position)) {
        r.gameObject = hit->gameObject();
        return r;
    }
    // A press that began on the UI never reports a world object, even after the pointer has left
    // the UI.
    if (!press.overUI && picker_) {
        Vector3 hitPoint;
        GameObject* go = picker_(position, &hitPoint);
        if (Live(go)) r = {Ref<GameObject>(go), hitPoint, true};
    }
    return r;
}

PointerEventData EventSystem::MakeData(const Press& press, int pointerId, Vector2 position, Vector2 delta) const {
    PointerEventData d;
    d.pointerId = pointerId;
    d.position = position;
    d.delta = delta;
    d.pressPosition = press.pressPosition;
    d.pointerPress = press.target;
    d.pressHit = press.pressRaycast;
    // At the press position with no movement the stored hit is reused, which saves a second
    // raycast; otherwise the hit is looked up afresh.
    d.currentHit =
        position == press.pressPosition && delta == Vector2{} ? press.pressRaycast : CurrentHit(press, position);
    d.dragging = press.dragging;
    return d;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    Vector2 p;
    if (const Touch* t = Input::FindTouch(pointerId)) {
        p = t->position;
    } else if (pointerId == 0 && Input::mousePresent()) {
        const Vector3 m = Input::mousePosition();
        p = {m.x, m.y};
    } else {
        return false;
    }
    return UI::Raycast(p) != nullptr;
}

GameObject* EventSystem::PressedObject(int pointerId) const {
    auto it = presses_.find(pointerId);
    if (it == presses_.end()) return nullptr;
    GameObject* go = it->second.target.get();
    // The entry may outlast its target, so a hidden or dying object is reported as null.
    return Live(go) ? go : nullptr;
}

void EventSystem::ResetForTests() {
    presses_.clear();
    picker_ = nullptr;
}

}  // namespace engine
