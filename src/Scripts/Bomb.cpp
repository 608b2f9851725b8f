/*
 * Turns a bomb's solid and trigger contacts into one lookup of the wall struck, through a part's
 * stone or the wall itself, and drops all its parts if the bomb's level suffices. Each showing
 * also schedules the bomb's return to its launcher's pool.
 */
#include "Scripts/Bomb.h"

#include <algorithm>

#include "Scripts/BallWall.h"
#include "Scripts/Bomber.h"
#include "Scripts/StonePart.h"
#include "engine/Collider.h"
#include "engine/SceneFields.h"

void Bomb::OnEnable() {
    CancelInvoke(flight_);
    flight_ = Invoke([this] { GetInactive(); }, kFlightSeconds);
}

void Bomb::GetInactive() {
    gameObject()->SetActive(false);
    if (!bomber) return;
    auto& pool = bomber->bombs;
    // The return scheduled by the showing at creation can fire while the bomb still idles in the
    // pool; a second entry would let one bomb be launched twice.
    if (std::find(pool.begin(), pool.end(), this) == pool.end()) pool.emplace_back(this);
}

void Bomb::OnCollisionEnter(const engine::Collision& collision) { Hit(collision.gameObject); }

void Bomb::OnTriggerEnter(engine::Collider* other) {
    if (other != nullptr) Hit(other->gameObject());
}

void Bomb::Hit(engine::GameObject* other) {
    if (other == nullptr) return;
    if (other->CompareTag("stonePart")) {
        if (auto* part = other->GetComponent<StonePart>()) BringDown(part->stone.get());
    } else if (other->CompareTag("Stone")) {
        BringDown(other->GetComponent<BallWall>());
    }
}

void Bomb::BringDown(BallWall* wall) const {
    // Only the digger passes the wall's barrier; a bomb just lets the parts fall.
    if (wall != nullptr && level >= wall->level) wall->DetachAll();
}

void Bomb::Deserialize(engine::SceneFields& f) {
    f.Read("bomber", bomber);
    f.Read("level", level);
}
