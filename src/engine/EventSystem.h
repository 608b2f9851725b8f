#pragma once

#include <functional>
#include <map>

#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/PointerEventData.h"
#include "engine/UI.h"

namespace engine {

// Turns the frame's touches into pointer events: UI first, then the world.
//
// When a press begins over a UI element (UI::Raycast) it belongs to the UI for its
// whole life: the nearest selectable above the element is pressed (a slider follows
// the pointer), and a release over the same selectable clicks it. Otherwise the
// picker names the world object under the pointer, which gets OnPointerDown, then
// OnDrag in every frame the pointer moved (even once it is no longer under the
// pointer) and OnPointerUp on release or cancel. The pointer callbacks go to the
// active, enabled components of the pressed object (for a UI press, of the
// selectable's object, else the element's). A pressed object that is destroyed,
// queued for destruction or hidden gets nothing more. A cancel never clicks.
//
// Call Update() once per frame, right after Input::Update(). Main thread only.
class EventSystem {
public:
    // The world object under a screen point, or null; writes the hit point when not
    // null. The scene manager passes a camera ray cast against the colliders.
    using Picker = std::function<GameObject*(Vector2 screen, Vector3* hitPoint)>;

    static EventSystem& Instance();

    void SetPicker(Picker picker) { picker_ = std::move(picker); }

    void Update();

    // Whether the mouse (finger 0) is over a visible raycast-target UI element; the
    // mouse's last position counts while it is up.
    bool IsPointerOverGameObject() const { return IsPointerOverGameObject(0); }
    // The same for one finger, while it is down (finger 0 also while it is up).
    bool IsPointerOverGameObject(int pointerId) const;

    // The object a finger's press went to (world or UI), or null.
    GameObject* PressedObject(int pointerId) const;

    // Drops presses without events and forgets the picker.
    void ResetForTests();

private:
    struct Press {
        Vector2 pressPosition;
        Ref<GameObject> target;
        Ref<Selectable> selectable;
        PointerHit pressRaycast;
        bool overUI = false;
        bool dragging = false;
    };

    void Begin(const Touch& touch);
    void Drag(Press& press, const Touch& touch);
    void Finish(int pointerId, const Touch* touch, bool released);
    PointerHit CurrentHit(const Press& press, Vector2 position) const;
    PointerEventData MakeData(const Press& press, int pointerId, Vector2 position, Vector2 delta) const;

    Picker picker_;
    std::map<int, Press> presses_;
};

}  // namespace engine
