#pragma once

#include "engine/Object.h"

// Track objects compare their place along the track with the car's by local z, as
// both hang under the track root. One that is not more than this far ahead of the car
// at start lies behind it, or too close to be met, and is hidden.
inline constexpr float kAheadOfCarMargin = 3.0f;

inline bool NotBeyondCar(const engine::Transform& self, const engine::Component& car) {
    return self.localPosition().z <= car.transform()->localPosition().z + kAheadOfCarMargin;
}
