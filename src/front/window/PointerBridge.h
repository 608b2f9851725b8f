#pragma once

#include <SDL2/SDL_events.h>

#include "front/window/Letterbox.h"

namespace front::window {

// The mouse as the player's finger: SDL's left button presses, drags and releases
// become the engine's touch 0, in logical screen pixels. A press in a bar outside
// the game's screen is not a touch; a drag that leaves the screen keeps going along
// its edge, so an item dragged too far still lands somewhere.
class PointerBridge {
public:
    // Returns whether the event was a pointer event.
    bool Handle(const SDL_Event& event, const Letterbox& letterbox);
    // The window lost the pointer (focus gone, window hidden): a held press is cancelled
    // so the game does not wait for a release that will never come.
    void Cancel();
    bool pressed() const { return pressed_; }

private:
    bool pressed_ = false;
};

}  // namespace front::window
