/*
 * Requests the scene with the configured build index when the component starts, either at once or
 * through a delayed Invoke.
 */
#include "engine/SceneLoader.h"

#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

namespace engine {

void SceneLoader::Start() {
    if (delay <= 0) {
        // This only queues the load; SceneManager carries it out at the next BeginFrame.
        SceneManager::Instance().LoadScene(buildIndex);
        return;
    }
    // The index is copied into the callback, so later changes to the field do not affect it.
    Invoke([index = buildIndex] { SceneManager::Instance().LoadScene(index); }, delay);
}

void SceneLoader::Deserialize(SceneFields& f) {
    f.Read("buildIndex", buildIndex);
    f.Read("delay", delay);
    if (!(delay >= 0 && delay < 3600)) f.Fail("delay", "expected seconds from 0 to 3600");
}

}  // namespace engine
