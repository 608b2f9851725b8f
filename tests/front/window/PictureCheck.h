#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/UI.h"
#include "front/headless/HeadlessDriver.h"

namespace windowtest {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A PNG read back, with the logical screen's coordinates mapped onto it the plain way
// (the picture shows the whole logical screen, no bars), independent of the front
// end's own mapping.
class Png {
public:
    static std::optional<Png> Load(const std::filesystem::path& file);
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb At(int x, int y) const;  // picture pixels, top row 0
    // The pixel showing a logical screen point (bottom-left origin, 1080 x 1920).
    Rgb AtLogical(float x, float y) const;
    // Picture pixels inside a logical rectangle.
    std::vector<Rgb> In(const engine::Rect& logical) const;
    std::vector<Rgb> All() const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> rgb_;
};

Rgb ToRgb(engine::Color c);
int Distance(Rgb a, Rgb b);  // largest channel difference
bool Near(Rgb a, Rgb b, int tolerance = 3);
// The pixel is the colour lit by some light level: a scalar multiple of it, as the
// grey ambient and white light give.
bool Shaded(Rgb pixel, engine::Color color, int tolerance = 14);
std::size_t Count(const std::vector<Rgb>& pixels, const std::function<bool(Rgb)>& predicate);
// Distinct colours (to 4 bits a channel) that cover at least minPixels each.
int DistinctColours(const std::vector<Rgb>& pixels, std::size_t minPixels);
// The largest difference (see Distance) between two side-by-side or stacked pixels
// inside a logical rectangle: how hard its hardest edge is.
int SharpestStep(const Png& png, const engine::Rect& logical);

struct TextSeen {
    std::string object, text;
    engine::Rect rect;
    engine::Color color;
    int fontSize = 0;
    bool covered = false;  // something drawn later hides part of it
};
struct ShapeSeen {
    std::string object;
    engine::Color color;
    engine::Vector3 screen;  // the centre's logical screen point and depth
    engine::Vector3 size;    // world size (renderer size times scale)
};
// What the engine holds at the end of a run: the same run the game binary makes, in
// this process, on the same seed and a data directory as fresh as the game's.
struct SceneSeen {
    bool captured = false;
    std::string scene;
    std::vector<TextSeen> texts;
    std::vector<ShapeSeen> shapes;
    std::string log;
};
SceneSeen Replay(front::HeadlessOptions options);

}  // namespace windowtest
