#pragma once

#include <string>
#include <vector>

#include "engine/Object.h"

// Model lists hold one scene object per part level; exactly one of them is shown.
using ModelList = std::vector<engine::Ref<engine::GameObject>>;

void HideAllModels(const ModelList& models);

// Shows models[index] (the caller hides the rest first) and returns it. An index outside
// the list shows nothing; the first such index of a list is reported, later ones are
// not, so a bad save cannot flood the log every time the level is set again.
engine::GameObject* ShowModelAt(const ModelList& models, int index, bool& reported, const std::string& owner,
                                const std::string& listName);

// Scene-file check that a list holds one model for each of `count` reachable levels.
// Returns the problem, or an empty text.
std::string CheckModelCount(const ModelList& models, int count, bool mayBeEmpty);
