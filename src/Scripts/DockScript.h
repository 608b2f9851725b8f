#pragma once

#include <string>

#include "engine/Object.h"

class Upgrader;

// A slot of the merge area. It brings back the item saved for it when the level
// starts, and holds the two stored keys under which that item is saved.
class DockScript : public engine::Component {
public:
    std::string upgrader;      // template of the restored item
    bool isEmpty = true;
    std::string dockNumber;    // stored key of the saved item's level; 0 means none
    std::string dockNumber2;   // stored key of the saved item's type name

    void Start() override;

    // Restores the saved item, if any.
    void GetUpgrader();
    // sayType: the stored type name goes to the console too (the save points do so).
    void SaveUpgrader(const Upgrader& u, bool sayType = true);
    // Stores that the dock holds nothing.
    void SaveEmpty();

    void Deserialize(engine::SceneFields& f) override;
};
