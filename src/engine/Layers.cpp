/*
 * Keeps one process-wide table of 32 layer names and turns names into indices and mask bits.
 * GetMask resolves names through NameToLayer, so it too can claim slots, and the number a new name
 * gets depends on the order of first use.
 */
#include "engine/Layers.h"

#include <array>

namespace engine {

namespace {
std::array<std::string, 32>& Names() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
}  // namespace

int Layers::NameToLayer(const std::string& name) {
    if (name.empty()) return -1;
    auto& names = Names();
    for (int i = 0; i < 32; ++i) {
        if (names[static_cast<std::size_t>(i)] == name) return i;
    }
    // Slots 3, 6 and 7 start unnamed but are not handed out: the first new name gets 8, the next
    // 9.
    for (int i = 8; i < 32; ++i) {
        if (names[static_cast<std::size_t>(i)].empty()) {
            names[static_cast<std::size_t>(i)] = name;
            return i;
        }
    }
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return "";
    return Names()[static_cast<std::size_t>(layer)];
}

LayerMask Layers::GetMask(std::initializer_list<std::string> names) {
    LayerMask mask = 0;
    for (const auto& name : names) {
        const int layer = NameToLayer(name);
        // A name that found no slot adds no bit; shifting by -1 would be undefined.
        if (layer >= 0) mask |= (1u << layer);
    }
    return mask;
}

void Layers::ResetForTests() {
    auto& names = Names();
    for (int i = 8; i < 32; ++i) names[static_cast<std::size_t>(i)].clear();
}

}  // namespace engine
