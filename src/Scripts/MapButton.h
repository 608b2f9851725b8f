#pragma once

#include "engine/Object.h"

class GameManager;

// The level's map button.
class MapButton : public engine::Component {
public:
    engine::Ref<GameManager> gM;

    void Start() override;
    // Saves the docks of the level being left, then opens the map.
    void loadMapScene();
};
