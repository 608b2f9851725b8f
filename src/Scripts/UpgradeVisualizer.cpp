#include "Scripts/UpgradeVisualizer.h"

void UpgradeVisualizer::Visualize(int reachedLevel, const std::string& type) {
    (void)reachedLevel;
    (void)type;
    visualisenumber += 1;
}
