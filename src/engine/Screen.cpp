/*
 * Holds the drawing surface's size in two process-wide ints, starting at the portrait default;
 * there is no locking, so every caller shares one size.
 */
#include "engine/Screen.h"

namespace engine {

namespace {
constexpr int kDefaultWidth = 1080;
constexpr int kDefaultHeight = 1920;
int g_width = kDefaultWidth;
int g_height = kDefaultHeight;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }

void Screen::SetResolution(int width, int height) {
    g_width = width < 1 ? 1 : width;
    g_height = height < 1 ? 1 : height;
}

void Screen::ResetForTests() {
    g_width = kDefaultWidth;
    g_height = kDefaultHeight;
}

}  // namespace engine
