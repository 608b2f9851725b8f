#pragma once

#include "engine/Object.h"

namespace engine {

// Moves a start-up scene on to the next one once the scene's objects have started, so
// that what a boot scene sets up in its wake is done before it unloads.
class SceneLoader : public Component {
public:
    int buildIndex = -1;

    void Start() override;
    void Deserialize(SceneFields& f) override;
};

}  // namespace engine
