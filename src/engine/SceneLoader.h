#pragma once

#include "engine/Object.h"

namespace engine {

// Moves a start-up scene on to the next one once the scene's objects have started, so
// that what a boot scene sets up in its wake is done before it unloads; with a delay,
// that many seconds of scaled time later, so that what the scene shows is seen.
class SceneLoader : public Component {
public:
    int buildIndex = -1;
    float delay = 0;

    void Start() override;
    void Deserialize(SceneFields& f) override;
};

}  // namespace engine
