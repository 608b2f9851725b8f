#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "front/window/GlApi.h"

typedef struct _TTF_Font TTF_Font;

namespace front::window {

struct TextTexture {
    GLuint texture = 0;
    int width = 0, height = 0;  // pixels
};

enum class TextAlign { Left, Center, Right };

// Rendered texts as textures (white glyphs with coverage in alpha; the shader tints
// them), kept while they are drawn. Counters that change every second would otherwise
// pile up, so an entry not drawn for a while is released. Needs TTF_Init and a current
// OpenGL context.
class TextCache {
public:
    // The font used when a text names none or names one that cannot be loaded.
    explicit TextCache(std::filesystem::path defaultFont);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Null for an empty text or a font that cannot be opened. wrapWidth 0 breaks lines
    // only at '\n'.
    const TextTexture* Get(const std::string& text, const std::filesystem::path& font, int pixelSize, int wrapWidth,
                           TextAlign align);
    // Call once per drawn frame.
    void EndFrame();
    std::size_t size() const { return entries_.size(); }

    // The markup a text may carry for styling (<b>, <i>, <color=...>, <size=...>) taken
    // out, since the text is drawn in one style.
    static std::string StripMarkup(const std::string& text);

    // The largest pixel size from pixelSize down to minPixelSize at which a text fits
    // maxWidth x maxHeight pixels, given measure(size) = its unwrapped size at a pixel
    // size; minPixelSize when none does. One measurement when it fits as it is, else a
    // binary search.
    static int FitPixelSize(int pixelSize, int minPixelSize, int maxWidth, int maxHeight,
                            const std::function<std::pair<int, int>(int)>& measure);

    const std::filesystem::path& defaultFont() const { return defaultFont_; }

private:
    using Key = std::tuple<std::string, int, int, int, std::string>;
    struct Entry {
        TextTexture texture;
        std::uint64_t lastUsed = 0;
    };
    TTF_Font* Font(const std::filesystem::path& path, int pixelSize);

    std::filesystem::path defaultFont_;
    std::map<Key, Entry> entries_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::map<std::string, bool> warned_;
    std::uint64_t frame_ = 0;
};

}  // namespace front::window
