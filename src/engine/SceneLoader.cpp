#include "engine/SceneLoader.h"

#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

namespace engine {

void SceneLoader::Start() { SceneManager::Instance().LoadScene(buildIndex); }

void SceneLoader::Deserialize(SceneFields& f) { f.Read("buildIndex", buildIndex); }

}  // namespace engine
