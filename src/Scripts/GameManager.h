#pragma once

#include "engine/Object.h"

// Level flow. For now the completion of a level (the docks are saved, the shown level
// number goes up, the next scene index is stored and the success menu opens) and the
// item-level offer's panel.
class GameManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> successMenu;
    int loopAfter = 0;  // build index after which the levels start again
    engine::Ref<engine::GameObject> upgradermultiplierOffer;  // the item-level offer panel

    void Success();
    // Shows the item-level offer; a starting merge item calls it.
    void OfferLevelMultiplier();

    void Deserialize(engine::SceneFields& f) override;

private:
    // The level-completed analytics event goes here once the analytics facade exists.
    void SendLevelCompletedEvent() {}
};
