#pragma once

#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"

class CarPositionerScript;
class ObstacleController;

// A wall in front of a barrier that stands whole until the digger or a bomb first
// touches it, then shows the parts it is made of. The digger knocks parts out (the
// first one passes the barrier); once few are left, or a strong enough bomb hits, all
// of them fall.
//
// The wall's own collider is a trigger: parts let go inside a solid box would be
// pushed out of it sideways, and the digger, carried by the car's kinematic body,
// never meets a static solid at all.
class BallWall : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> childs;  // the wall's parts
    engine::Ref<CarPositionerScript> cps;
    int level = 0;  // the bomb level needed to bring it down
    bool detached = false;
    bool firstTouch = false;
    int minpartCOunt = 0;  // below this many parts the rest fall; 0 means 50
    engine::Ref<ObstacleController> obsController;  // the wall's barrier

    static constexpr int kDefaultMinParts = 50;
    static constexpr double kFallenPartSeconds = 2.0;

    void Start() override;
    void OnTriggerEnter(engine::Collider* other) override;

    // The digger hit this part: it falls, and the wall's barrier is passed.
    void Detach(engine::GameObject* part);
    // Every remaining part falls.
    void DetachAll();

    void Deserialize(engine::SceneFields& f) override;

private:
    engine::Routine HideWhenBehindCar();
    // The part's body drops its constraints and falls; the part is hidden a little later.
    void Release(engine::GameObject* part);
};
