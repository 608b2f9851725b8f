#pragma once

namespace platform {

// The stand-in device's screen density (pixels per dp), shared by the simulated ad network (banner sizes) and the
// Android bridge stand-in (dp to pixel conversion), so the two agree on what a dp is. The game's logical screen is
// 1080 x 1920 pixels, which at this density is a 360 x 640 dp phone.
inline constexpr float kStandInScreenDensity = 3.0f;

}  // namespace platform
