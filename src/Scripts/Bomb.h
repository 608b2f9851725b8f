#pragma once

#include "engine/Object.h"

class BallWall;
class Bomber;

// A bomb from a launcher's pool. It brings down a wall whose level it reaches, and
// goes back to the pool a while after it was launched.
class Bomb : public engine::Component {
public:
    engine::Ref<Bomber> bomber;  // its launcher
    int level = 0;

    static constexpr double kFlightSeconds = 2.0;

    void OnEnable() override;
    // Hides the bomb and gives it back to its launcher.
    void GetInactive();

    // Wall parts are solid; the whole wall is a trigger.
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnTriggerEnter(engine::Collider* other) override;

    void Deserialize(engine::SceneFields& f) override;

private:
    void Hit(engine::GameObject* other);
    void BringDown(BallWall* wall) const;

    // The return of the current flight. A delayed call outlives the hiding of its
    // object, so the one from an earlier showing (a bomb is shown once when it is made,
    // before it goes into the pool) must not cut the next flight short.
    engine::InvokeHandle flight_;
};
