/*
 * Scales the spin by frame time, so its rate does not follow the frame rate.
 */
#include "Scripts/Rotator.h"

#include "engine/SceneFields.h"
#include "engine/Time.h"

void Rotator::Update() { transform()->Rotate(speed * static_cast<float>(engine::Time::deltaTime())); }

void Rotator::Deserialize(engine::SceneFields& f) { f.Read("speed", speed); }
