/*
 * Picks a colour and shape for a sprite from its name alone. ForName lowers the case, tries groups
 * of known words in turn, and otherwise hashes the name to a hue that FromHue converts.
 */
#include "front/window/SpriteStyle.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace front::window {

namespace {

std::string Lower(std::string s) {
    // The unsigned char matters: tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Has(const std::string& name, const char* word) { return name.find(word) != std::string::npos; }

engine::Color FromHue(float hue, float saturation, float value) {
    const float h = (hue - static_cast<float>(static_cast<int>(hue))) * 6.0f;
    const int sector = static_cast<int>(h) % 6;
    const float f = h - static_cast<float>(static_cast<int>(h));
    const float p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    switch (sector) {
        case 0: return {value, t, p, 1};
        case 1: return {q, value, p, 1};
        case 2: return {p, value, t, 1};
        case 3: return {p, q, value, 1};
        case 4: return {t, p, value, 1};
        default: return {value, p, q, 1};
    }
}

}  // namespace

// Words match anywhere in the name and the first group wins, so "gold_star" looks like a coin.
SpriteLook SpriteStyle::ForName(const std::string& sprite) {
    SpriteLook look;
    const std::string name = Lower(sprite);
    if (Has(name, "coin") || Has(name, "gold") || Has(name, "money") || Has(name, "cash")) {
        look.color = {1.0f, 0.80f, 0.15f, 1};
        look.round = true;
    } else if (Has(name, "gem") || Has(name, "diamond")) {
        look.color = {0.35f, 0.85f, 1.0f, 1};
        look.round = true;
    } else if (Has(name, "heart") || Has(name, "life")) {
        look.color = {0.95f, 0.25f, 0.30f, 1};
        look.round = true;
    } else if (Has(name, "star")) {
        look.color = {1.0f, 0.90f, 0.30f, 1};
        look.round = true;
    } else if (Has(name, "lock")) {
        look.color = {0.55f, 0.55f, 0.60f, 1};
    } else if (Has(name, "circle") || Has(name, "dot") || Has(name, "round") || Has(name, "knob")) {
        look.color = {0.95f, 0.95f, 0.95f, 1};
        look.round = true;
    } else {
        // FNV-1a: stable across runs and machines, unlike std::hash.
        std::uint32_t h = 2166136261u;
        for (unsigned char c : name) h = (h ^ c) * 16777619u;
        // The hash picks one of 360 hues; fixed saturation and value keep them equally pale.
        look.color = FromHue(static_cast<float>(h % 360u) / 360.0f, 0.45f, 0.92f);
    }
    if (look.round) look.cornerShare = 0.5f;
    return look;
}

}  // namespace front::window
