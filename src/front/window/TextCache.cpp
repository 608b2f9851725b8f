/*
 * Renders text to GL textures and keeps them while they are in use. Get strips markup, looks for a
 * finished texture, and otherwise opens a font, renders and uploads. It stamps each entry with the
 * current frame, and EndFrame advances that frame and drops stale entries, so it belongs once at
 * the end of every frame. Fonts stay open until the destructor.
 */
#include "front/window/TextCache.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "engine/Console.h"
#include "front/window/GlProgram.h"

namespace front::window {

namespace {
// Frames an unused text stays cached: a couple of seconds at 60 frames per second.
constexpr std::uint64_t kKeepFrames = 120;
}  // namespace

TextCache::TextCache(std::filesystem::path defaultFont) : defaultFont_(std::move(defaultFont)) {}

// Needs the GL context current and SDL_ttf not yet shut down.
TextCache::~TextCache() {
    for (auto& [key, entry] : entries_) glDeleteTextures(1, &entry.texture.texture);
    for (auto& [key, font] : fonts_) {
        if (font != nullptr) TTF_CloseFont(font);
    }
}

std::string TextCache::StripMarkup(const std::string& text) {
    if (text.find('<') == std::string::npos) return text;
    // Removes only these four tags, so "<b>Hi</b> <3" becomes "Hi <3".
    static const std::regex tag("</?(b|i|color|size)(=[^>]*)?>", std::regex::icase);
    return std::regex_replace(text, tag, "");
}

TTF_Font* TextCache::Font(const std::filesystem::path& path, int pixelSize) {
    const auto key = std::make_pair(path.string(), pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(path.string().c_str(), pixelSize);
    if (font == nullptr && !warned_[path.string()]) {
        warned_[path.string()] = true;
        engine::Console::Warning("Cannot open the font " + path.string() + ": " + TTF_GetError());
    }
    // A failure is stored as null too, so the file is not tried again for this size. The warning
    // is given once per path, whatever the size.
    fonts_[key] = font;
    return font;
}

// The texture belongs to the cache and lasts until EndFrame drops it, so callers should ask again
// each frame. Null means that there is nothing to draw: no text after stripping, no usable font,
// or a failed rendering.
const TextTexture* TextCache::Get(const std::string& rawText, const std::filesystem::path& fontPath, int pixelSize,
                                  int wrapWidth, TextAlign align) {
    const std::string text = StripMarkup(rawText);
    if (text.empty()) return nullptr;
    pixelSize = std::clamp(pixelSize, 4, 256);
    wrapWidth = std::max(wrapWidth, 0);
    std::filesystem::path path = fontPath.empty() ? defaultFont_ : fontPath;
    // Built from the cleaned and clamped values, so sizes 256 and 300 share an entry. The path is
    // the requested one even if the default font steps in.
    Key key{path.string(), pixelSize, wrapWidth, static_cast<int>(align), text};
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.lastUsed = frame_;
        return &it->second.texture;
    }
    TTF_Font* font = Font(path, pixelSize);
    if (font == nullptr && path != defaultFont_) font = Font(defaultFont_, pixelSize);
    if (font == nullptr) return nullptr;
    // Alignment is a setting of the shared font, so it is set before each rendering.
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                               : TTF_WRAPPED_ALIGN_RIGHT);
    const SDL_Color white{255, 255, 255, 255};
    // A wrap width of 0 breaks only at newlines. The text is always white, so colour is not part
    // of the key.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(wrapWidth));
    if (rendered == nullptr) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (rgba == nullptr) return nullptr;

    TextTexture tex;
    tex.width = rgba->w;
    tex.height = rgba->h;
    tex.texture = UploadRgbaTexture(rgba);
    SDL_FreeSurface(rgba);
    auto& entry = entries_[key];
    entry.texture = tex;
    entry.lastUsed = frame_;
    return &entry.texture;
}

void TextCache::EndFrame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A text last used in frame 10 survives frame 130 and goes in frame 131.
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            glDeleteTextures(1, &it->second.texture.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// Finds the largest size that fits, provided that a larger size never measures smaller. If none
// fits, the minimum is returned all the same.
int TextCache::FitPixelSize(int pixelSize, int minPixelSize, int maxWidth, int maxHeight,
                            const std::function<std::pair<int, int>(int)>& measure) {
    minPixelSize = std::max(1, std::min(minPixelSize, pixelSize));
    auto fits = [&](int size) {
        const auto [w, h] = measure(size);
        return w <= maxWidth && h <= maxHeight;
    };
    if (fits(pixelSize)) return pixelSize;  // the usual case: one measurement
    // Widths are not proportional to the size (hinting), so search rather than scale.
    int lo = minPixelSize, hi = pixelSize - 1;  // answer in [lo, hi]; lo is the fallback
    while (lo < hi) {
        // Rounds up, or lo = mid would repeat forever once hi is lo + 1. For sizes 20 to 39 with
        // 30 the largest that fits, it tries 30, 35, 32 and 31.
        const int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

}  // namespace front::window
