/*
 * Feeds SDL mouse events to engine::Input as one touch. The flag pressed_ ties the events
 * together: an accepted left press sets it, and a release or Cancel clears it. While it is set,
 * moves are clamped to the screen; otherwise those in the bars are dropped.
 */
#include "front/window/PointerBridge.h"

#include "engine/Input.h"

namespace front::window {

bool PointerBridge::Handle(const SDL_Event& event, const Letterbox& letterbox) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN: {
            // An ignored press still returns true, since the result tells the kind of event and
            // not whether the engine heard of it.
            if (event.button.button != SDL_BUTTON_LEFT || pressed_) return true;
            auto p = letterbox.ToLogical(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            if (!p) return true;
            engine::Input::Press(*p);
            pressed_ = true;
            return true;
        }
        case SDL_MOUSEMOTION: {
            const float x = static_cast<float>(event.motion.x), y = static_cast<float>(event.motion.y);
            if (pressed_) {
                engine::Input::Move(letterbox.ToLogicalClamped(x, y));
            } else if (auto p = letterbox.ToLogical(x, y)) {
                engine::Input::Move(*p);  // hover only
            }
            return true;
        }
        case SDL_MOUSEBUTTONUP: {
            // A release whose press was refused or cancelled must not reach the engine.
            if (event.button.button != SDL_BUTTON_LEFT || !pressed_) return true;
            // The release happens where the button came up, even if no motion was seen.
            engine::Input::Move(
                letterbox.ToLogicalClamped(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
            engine::Input::Release();
            pressed_ = false;
            return true;
        }
        default:
            return false;
    }
}

void PointerBridge::Cancel() {
    if (!pressed_) return;
    engine::Input::Cancel();
    pressed_ = false;
}

}  // namespace front::window
