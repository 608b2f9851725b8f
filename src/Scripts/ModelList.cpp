/*
 * Switches level models on and checks that a list is long enough. ShowModelAt leaves the other
 * models as they are, so showing just one takes a HideAllModels call first.
 */
#include "Scripts/ModelList.h"

#include <fmt/format.h>

#include "engine/Console.h"

void HideAllModels(const ModelList& models) {
    for (const auto& model : models) {
        if (model) model->SetActive(false);
    }
}

engine::GameObject* ShowModelAt(const ModelList& models, int index, bool& reported, const std::string& owner,
                                const std::string& listName) {
    if (index < 0 || static_cast<std::size_t>(index) >= models.size()) {
        // The flag belongs to the caller and is never cleared here, so repeated calls log the
        // error once.
        if (!reported) {
            reported = true;
            engine::Console::Error(fmt::format("{}: no model in '{}' for level {} (the list holds {}); nothing is shown",
                                               owner, listName, index, models.size()));
        }
        return nullptr;
    }
    engine::GameObject* model = models[static_cast<std::size_t>(index)].get();
    if (model != nullptr) model->SetActive(true);
    return model;
}

std::string CheckModelCount(const ModelList& models, int count, bool mayBeEmpty) {
    if (models.empty() && mayBeEmpty) return {};
    // An empty result means the list passes, and spare models are fine: for count 5, six pass and
    // four give the message.
    if (models.size() >= static_cast<std::size_t>(count)) return {};
    return fmt::format("needs {} models, one for each reachable level, but has {}", count, models.size());
}
