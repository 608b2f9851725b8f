#pragma once

#include <string>

#include "engine/Object.h"

// The level-up popup. For now it only counts the calls: the popup itself comes later.
class UpgradeVisualizer : public engine::Component {
public:
    int visualisenumber = 0;  // calls so far

    void Visualize(int reachedLevel, const std::string& type);
};
