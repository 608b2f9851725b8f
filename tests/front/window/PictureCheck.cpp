/*
 * Supplies both halves of a picture test: reading a screenshot's pixels and recording what the
 * engine holds after an equal run. Png copies an image into a packed RGB buffer and answers
 * questions in logical coordinates, and the colour helpers judge the pixels it returns. Replay
 * runs the headless driver in this process and captures texts and shapes when the application
 * quits. The tests then look in the picture at the places and for the colours that the capture
 * names.
 */
#include "PictureCheck.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneManager.h"
#include "front/window/TextCache.h"

namespace windowtest {

std::optional<Png> Png::Load(const std::filesystem::path& file) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (loaded == nullptr) return std::nullopt;
    // One fixed format of three bytes a pixel lets the rest of the code ignore how the file stored
    // its colours.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) return std::nullopt;
    Png png;
    png.width_ = rgb->w;
    png.height_ = rgb->h;
    png.rgb_.resize(static_cast<std::size_t>(rgb->w) * rgb->h * 3);
    for (int y = 0; y < rgb->h; ++y) {
        // Rows in a surface can be padded, so each is found through the pitch and copied without
        // its padding.
        const auto* row = static_cast<const std::uint8_t*>(rgb->pixels) + static_cast<std::ptrdiff_t>(y) * rgb->pitch;
        std::copy(row, row + rgb->w * 3, png.rgb_.begin() + static_cast<std::ptrdiff_t>(y) * rgb->w * 3);
    }
    SDL_FreeSurface(rgb);
    return png;
}

// Coordinates outside the picture give the nearest edge pixel; the picture must have at least one
// pixel.
Rgb Png::At(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

Rgb Png::AtLogical(float x, float y) const {
    const float kx = static_cast<float>(width_) / 1080.0f, ky = static_cast<float>(height_) / 1920.0f;
    // Flips the rows: in a 540 x 960 picture, logical (540, 1720) is column 270 and row 960 - 1 -
    // 860 = 99.
    return At(static_cast<int>(std::floor(x * kx)), height_ - 1 - static_cast<int>(std::floor(y * ky)));
}

// Low edges round up and high edges round down, so pixels only partly inside are left out. In a
// 540 x 960 picture, x 101 with width 100 spans 50.5 to 100.5 and yields columns 51 to 99. A
// rectangle off the picture gives an empty list.
std::vector<Rgb> Png::In(const engine::Rect& r) const {
    const float kx = static_cast<float>(width_) / 1080.0f, ky = static_cast<float>(height_) / 1920.0f;
    const int x0 = std::max(0, static_cast<int>(std::ceil(r.x * kx)));
    const int x1 = std::min(width_, static_cast<int>(std::floor((r.x + r.width) * kx)));
    const int top = std::max(0, static_cast<int>(std::ceil(static_cast<float>(height_) - (r.y + r.height) * ky)));
    const int bottom = std::min(height_, static_cast<int>(std::floor(static_cast<float>(height_) - r.y * ky)));
    std::vector<Rgb> out;
    for (int y = top; y < bottom; ++y) {
        for (int x = x0; x < x1; ++x) out.push_back(At(x, y));
    }
    return out;
}

std::vector<Rgb> Png::All() const { return In({0, 0, 1080, 1920}); }

Rgb ToRgb(engine::Color c) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}

int Distance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

bool Near(Rgb a, Rgb b, int tolerance) { return Distance(a, b) <= tolerance; }

bool Shaded(Rgb p, engine::Color color, int tolerance) {
    const double c[3] = {color.r * 255.0, color.g * 255.0, color.b * 255.0};
    const double q[3] = {static_cast<double>(p.r), static_cast<double>(p.g), static_cast<double>(p.b)};
    const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    // Black has no multiples to fit and would divide by zero.
    if (cc < 1) return false;
    const double k = (q[0] * c[0] + q[1] * c[1] + q[2] * c[2]) / cc;
    if (k < 0.25 || k > 1.25) return false;
    for (int i = 0; i < 3; ++i) {
        // A level above 1 can push a channel past 255, where the picture saturates, so the
        // expected value is capped too.
        if (std::abs(q[i] - std::min(255.0, k * c[i])) > tolerance) return false;
    }
    return true;
}

std::size_t Count(const std::vector<Rgb>& pixels, const std::function<bool(Rgb)>& predicate) {
    return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), predicate));
}

int DistinctColours(const std::vector<Rgb>& pixels, std::size_t minPixels) {
    std::map<int, std::size_t> bins;
    // Packs the top four bits of each channel into one key: (255, 128, 0) becomes 15, 8, 0, or
    // 3968. Shades within a bin count as one colour.
    for (const Rgb& p : pixels) ++bins[(p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4)];
    return static_cast<int>(std::count_if(bins.begin(), bins.end(), [&](const auto& b) { return b.second >= minPixels; }));
}

int SharpestStep(const Png& png, const engine::Rect& r) {
    const float kx = static_cast<float>(png.width()) / 1080.0f, ky = static_cast<float>(png.height()) / 1920.0f;
    const int x0 = std::max(0, static_cast<int>(std::ceil(r.x * kx)));
    const int x1 = std::min(png.width(), static_cast<int>(std::floor((r.x + r.width) * kx)));
    const int top = std::max(0, static_cast<int>(std::ceil(static_cast<float>(png.height()) - (r.y + r.height) * ky)));
    const int bottom = std::min(png.height(), static_cast<int>(std::floor(static_cast<float>(png.height()) - r.y * ky)));
    int sharpest = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Both neighbours must lie inside the rectangle, so an edge exactly on its border is
            // not counted. Fewer than two pixels give 0.
            if (x + 1 < x1) sharpest = std::max(sharpest, Distance(png.At(x, y), png.At(x + 1, y)));
            if (y + 1 < bottom) sharpest = std::max(sharpest, Distance(png.At(x, y), png.At(x, y + 1)));
        }
    }
    return sharpest;
}

namespace {

// The comparisons are strict: rectangles that only share an edge do not overlap.
bool Overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void Capture(SceneSeen& seen) {
    seen.captured = true;
    seen.scene = engine::SceneManager::Instance().activeSceneName();
    const auto list = engine::UI::DrawList(engine::RenderMode::Screen);
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* text = dynamic_cast<engine::Text*>(list[i]);
        if (text == nullptr) continue;
        TextSeen t{text->gameObject()->name(), front::window::TextCache::StripMarkup(text->text), text->screenRect(),
                   text->color, text->fontSize, false};
        // The list is in drawing order, so only later entries can hide this text. Graphics on the
        // same object and nearly transparent ones are passed over; any other overlap, however
        // small, marks the text as covered.
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            auto* above = dynamic_cast<engine::Graphic*>(list[j]);
            if (above == nullptr || above->gameObject() == text->gameObject() || above->color.a < 0.05f) continue;
            if (Overlaps(above->screenRect(), t.rect)) t.covered = true;
        }
        seen.texts.push_back(t);
    }
    engine::Camera* camera = engine::Camera::main();
    // Without a camera there are no screen points, so the shapes stay empty while the texts are
    // kept.
    if (camera == nullptr) return;
    for (auto* r : engine::SceneManager::Instance().FindObjectsOfType<engine::MeshRenderer>()) {
        const engine::Vector3 world = r->transform()->TransformPoint(r->center);
        seen.shapes.push_back({r->gameObject()->name(), r->color, camera->WorldToScreenPoint(world),
                               engine::Vector3::Scale(r->size, r->transform()->lossyScale())});
    }
}

}  // namespace

SceneSeen Replay(front::HeadlessOptions options) {
    SceneSeen seen;
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    driver.onBoot = [&](front::GameSession& session) {
        // The capture happens inside the quit event, while the session and its scene still exist.
        // The handler writes to a local declared before the driver, which therefore outlives it.
        session.app().OnQuit.Add([&] {
            // Should the event fire again, the last capture replaces the earlier one instead of
            // adding to it.
            seen = SceneSeen{};
            Capture(seen);
        });
    };
    driver.Run();
    // Filled in after the run because the handler resets the whole record. If the quit event never
    // came, captured stays false and the log is there to explain why.
    seen.log = out.str() + err.str();
    return seen;
}

}  // namespace windowtest
