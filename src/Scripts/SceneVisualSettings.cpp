/*
 * Loads a zone's two sky colours, which SceneVisuals reads while blending.
 */
#include "Scripts/SceneVisualSettings.h"

#include "engine/SceneFields.h"

void SceneVisualSettings::Deserialize(engine::SceneFields& f) {
    f.Read("skyboxColor2", skyboxColor2);
    f.Read("skyboxColor1", skyboxColor1);
}
