/*
 * Loads a part's link to its wall and reports a part without one.
 */
#include "Scripts/StonePart.h"

#include "Scripts/BallWall.h"
#include "engine/SceneFields.h"

void StonePart::Deserialize(engine::SceneFields& f) {
    f.Read("stone", stone);
    if (!stone) f.Fail("stone", "a wall part needs the wall it belongs to");
}
