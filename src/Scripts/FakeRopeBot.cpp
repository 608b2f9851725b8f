/*
 * The inherited Update does the work, using the car read below.
 */
#include "Scripts/FakeRopeBot.h"

#include "engine/SceneFields.h"

void FakeRopeBot::Awake() {
    if (rope) rope->SetActive(true);
}

void FakeRopeBot::Deserialize(engine::SceneFields& f) {
    FakeRope::Deserialize(f);
    f.Read("car", car);
}
