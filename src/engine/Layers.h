#pragma once

#include <initializer_list>
#include <string>

#include "engine/Object.h"

namespace engine {

// Named layers 0..31. Layer 0 is "Default" and 5 is "UI"; the others are named on
// first use, so scene files can simply say "car" or "mergeArea".
class Layers {
public:
    // The layer of a name, registering the name when new; -1 when all 32 are taken.
    static int NameToLayer(const std::string& name);
    // The name of a layer, "" when unnamed or out of range.
    static std::string LayerToName(int layer);
    static LayerMask GetMask(std::initializer_list<std::string> names);
    static void ResetForTests();
};

}  // namespace engine
