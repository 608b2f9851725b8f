#pragma once

#include <vector>

#include "engine/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // screen pixels, origin bottom-left
    Vector2 deltaPosition;  // movement since the previous frame; zero in the Began frame
    TouchPhase phase = TouchPhase::Began;
};

// The pointer state the game reads during a frame. A front end or a script injects
// presses, moves and releases at any time; Update(), at the start of each frame,
// turns what arrived since the last frame into touch phases, so a script sees the
// same sequence a finger would produce:
//   - a press shows Began for exactly one frame, later frames Stationary or Moved;
//   - a release shows Ended (a cancel Canceled) for one frame, then the touch is gone;
//   - a press and its release arriving within one frame still take two frames, and so
//     does a release followed by a new press: each visible transition holds the rest
//     of that finger's events back to the next frame.
// The mouse is not a second device: its button 0 is finger 0, so the mouse queries
// read touch 0 and a desktop click counts as a tap. Main thread only.
class Input {
public:
    // ---- injection (front end, scripted input, tests) ----
    static void Press(Vector2 position, int fingerId = 0);
    static void Press(float x, float y, int fingerId = 0) { Press(Vector2{x, y}, fingerId); }
    // Moves a pressed finger; moving finger 0 while it is up only updates mousePosition
    // (hover).
    static void Move(Vector2 position, int fingerId = 0);
    static void Move(float x, float y, int fingerId = 0) { Move(Vector2{x, y}, fingerId); }
    // Releases at the last position; a release of a finger that is up is ignored.
    static void Release(int fingerId = 0);
    static void Cancel(int fingerId = 0);
    // A press and a release: Began next frame, Ended the frame after.
    static void Tap(Vector2 position, int fingerId = 0);

    // ---- per frame (the scene manager's input phase, before pointer routing) ----
    static void Update();

    // ---- queries ----
    static int touchCount();
    // The i-th current touch in press order; a default Touch for an index out of range.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    // The touch of a finger, or null when that finger is not down.
    static const Touch* FindTouch(int fingerId);

    // Mouse button 0 is finger 0; other buttons are never down.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonHeld(int button) { return GetMouseButton(button); }
    // Touch 0's position while it is down, else the last position seen (z is 0).
    static Vector3 mousePosition();
    // Whether any position has been seen yet, so a query does not hit-test (0, 0).
    static bool mousePresent();

    // Frames that Update() has run, for traces.
    static long long frame();

    static void ResetForTests();
};

}  // namespace engine
