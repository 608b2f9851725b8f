#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

// What lies under a pointer: a world object found by the picker (with the point the
// ray hit) or a UI element (no world point).
struct PointerHit {
    Ref<GameObject> gameObject;
    Vector3 worldPosition;
    bool hasWorldPosition = false;
    bool isValid() const { return static_cast<bool>(gameObject); }
};

// Handed to OnPointerDown, OnDrag and OnPointerUp. The references are weak, so a
// handler that keeps a copy never reaches a destroyed object through it.
struct PointerEventData {
    int pointerId = 0;           // the finger; 0 is also the mouse
    Vector2 position;            // screen pixels, origin bottom-left
    Vector2 delta;               // movement since the previous frame
    Vector2 pressPosition;       // where the press began
    Ref<GameObject> pointerPress;  // the object that received the pointer down
    PointerHit pressHit;    // what was hit when the press began
    PointerHit currentHit;  // what is under the pointer in this event's frame
    bool dragging = false;       // the pointer has moved since the press
};

}  // namespace engine
