/*
 * Queues raw pointer events and turns them into a per-frame list of touches. Press, Move, Release
 * and Cancel only append to the queue; Update, called once per frame, applies them, and the query
 * methods read the result, so answers stay the same between updates. The mouse is finger 0, and
 * its last position is kept after release. All state sits in one static object without a lock.
 */
#include "engine/Input.h"

#include <algorithm>
#include <deque>
#include <set>

namespace engine {

namespace {

enum class EventKind { Press, Move, Release, Cancel };

struct PendingEvent {
    EventKind kind;
    int fingerId;
    Vector2 position;
};

struct InputState {
    std::vector<Touch> touches;
    std::deque<PendingEvent> pending;
    Vector2 lastPosition;
    bool positionSeen = false;
    long long frame = 0;
};

InputState& State() {
    static InputState state;
    return state;
}

Touch* Find(int fingerId) {
    auto& t = State().touches;
    auto it = std::find_if(t.begin(), t.end(), [&](const Touch& x) { return x.fingerId == fingerId; });
    return it == t.end() ? nullptr : &*it;
}

bool IsUp(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

}  // namespace

void Input::Press(Vector2 position, int fingerId) { State().pending.push_back({EventKind::Press, fingerId, position}); }
void Input::Move(Vector2 position, int fingerId) { State().pending.push_back({EventKind::Move, fingerId, position}); }
void Input::Release(int fingerId) { State().pending.push_back({EventKind::Release, fingerId, {}}); }
void Input::Cancel(int fingerId) { State().pending.push_back({EventKind::Cancel, fingerId, {}}); }

void Input::Tap(Vector2 position, int fingerId) {
    Press(position, fingerId);
    Release(fingerId);
}

void Input::Update() {
    InputState& s = State();
    ++s.frame;
    // A lifted finger stays listed for one frame so its end can be seen, and is removed here on
    // the next update.
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(), [](const Touch& t) { return IsUp(t.phase); }),
                    s.touches.end());
    for (Touch& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }

    // Fingers whose visible transition already happened this frame; their later
    // events wait, in order, for the next frame.
    std::set<int> held;
    std::deque<PendingEvent> later;
    while (!s.pending.empty()) {
        const PendingEvent e = s.pending.front();
        s.pending.pop_front();
        // Holding events back keeps short gestures visible. A tap queued at once shows Began in
        // one frame and Ended in the next; a second tap queued with it begins in the third.
        if (held.count(e.fingerId) != 0) {
            later.push_back(e);
            continue;
        }
        Touch* t = Find(e.fingerId);
        switch (e.kind) {
        case EventKind::Press:
            if (t != nullptr) {
                // Already down: a second press can only be a move.
                t->deltaPosition = t->deltaPosition + (e.position - t->position);
                t->position = e.position;
                t->phase = TouchPhase::Moved;
            } else {
                s.touches.push_back({e.fingerId, e.position, {}, TouchPhase::Began});
                // Everything after a new press waits, even a move, so Began is not overwritten in
                // its own frame.
                held.insert(e.fingerId);
            }
            break;
        case EventKind::Move:
            if (t != nullptr) {
                // Deltas add up over the frame: from x = 0, moves to 3 and then 5 give 3 + 2 = 5.
                t->deltaPosition = t->deltaPosition + (e.position - t->position);
                t->position = e.position;
                t->phase = TouchPhase::Moved;
            } else if (e.fingerId != 0) {
                continue;  // hover is tracked for the mouse only
            }
            break;
        case EventKind::Release:
        case EventKind::Cancel:
            // A release for a finger that is not down is dropped.
            if (t == nullptr) continue;
            // Only the phase changes, so movement from earlier in this frame stays in
            // deltaPosition.
            t->phase = e.kind == EventKind::Release ? TouchPhase::Ended : TouchPhase::Canceled;
            held.insert(e.fingerId);
            break;
        }
        // Release and Cancel carry no position, so they must not overwrite the last one with
        // zeros.
        if (e.fingerId == 0 && e.kind != EventKind::Release && e.kind != EventKind::Cancel) {
            s.lastPosition = e.position;
            s.positionSeen = true;
        }
    }
    // The queue is empty by now, so the waiting events become its front, ahead of whatever is
    // queued before the next update.
    s.pending = std::move(later);
    for (Touch& t : s.touches) {
        // Moving away and back within a frame is no movement.
        if (t.phase == TouchPhase::Moved && t.deltaPosition == Vector2{}) t.phase = TouchPhase::Stationary;
    }
}

int Input::touchCount() { return static_cast<int>(State().touches.size()); }

Touch Input::GetTouch(int index) {
    const auto& t = State().touches;
    // An index out of range gives a default Touch instead of failing.
    if (index < 0 || index >= static_cast<int>(t.size())) return {};
    return t[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Input::touches() { return State().touches; }

const Touch* Input::FindTouch(int fingerId) { return Find(fingerId); }

bool Input::GetMouseButtonDown(int button) {
    // Only button 0 maps to a finger; the others always read as not pressed.
    const Touch* t = button == 0 ? Find(0) : nullptr;
    return t != nullptr && t->phase == TouchPhase::Began;
}

bool Input::GetMouseButtonUp(int button) {
    const Touch* t = button == 0 ? Find(0) : nullptr;
    return t != nullptr && IsUp(t->phase);
}

bool Input::GetMouseButton(int button) {
    const Touch* t = button == 0 ? Find(0) : nullptr;
    // In the frame of the release this is already false, while GetMouseButtonUp is true.
    return t != nullptr && !IsUp(t->phase);
}

Vector3 Input::mousePosition() {
    const Touch* t = Find(0);
    const Vector2 p = t != nullptr ? t->position : State().lastPosition;
    return {p.x, p.y, 0};
}

// True from the first press or move of finger 0 onward, until the state is reset.
bool Input::mousePresent() { return Find(0) != nullptr || State().positionSeen; }

long long Input::frame() { return State().frame; }

void Input::ResetForTests() { State() = InputState{}; }

}  // namespace engine
