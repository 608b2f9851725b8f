#pragma once

#include "engine/Object.h"

// Level flow. For now only the completion of a level: the shown level number goes up,
// the next scene index is stored and the success menu opens.
class GameManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> successMenu;
    int loopAfter = 0;  // build index after which the levels start again

    void Success();

    void Deserialize(engine::SceneFields& f) override;

private:
    // The level-completed analytics event goes here once the analytics facade exists.
    void SendLevelCompletedEvent() {}
};
