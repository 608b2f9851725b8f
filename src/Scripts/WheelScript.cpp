/*
 * Switches models by using the level as an index: a setter hides its whole list, then shows the
 * entry at that level, if there is one.
 */
#include "Scripts/WheelScript.h"

#include "engine/SceneFields.h"

namespace {
void ShowOnly(const ModelList& models, int l) {
    HideAllModels(models);
    // Checked for negatives first, as the cast would turn -1 into a huge index.
    if (l >= 0 && static_cast<std::size_t>(l) < models.size() && models[static_cast<std::size_t>(l)]) {
        models[static_cast<std::size_t>(l)]->SetActive(true);
    }
}
}  // namespace

void WheelScript::SetLevel(int l) { ShowOnly(wheels, l); }

void WheelScript::SetChainLevel(int l) { ShowOnly(chains, l); }

void WheelScript::Deserialize(engine::SceneFields& f) {
    f.Read("wheels", wheels);
    f.Read("chains", chains);
}
