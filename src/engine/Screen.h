#pragma once

namespace engine {

// The size in pixels of the surface the game draws on. The window front end sets it
// when the window opens or resizes; headless runs and tests keep the portrait phone
// default of 1080 x 1920. Screen coordinates start at the bottom-left corner.
class Screen {
public:
    static int width();
    static int height();
    // Sizes below 1 pixel are raised to 1 so aspect ratios stay finite.
    static void SetResolution(int width, int height);
    static void ResetForTests();
};

}  // namespace engine
