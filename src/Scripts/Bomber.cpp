/*
 * Keeps a stock of hidden bombs and sends one out at each launch interval. Enabling fills the pool
 * and starts the endless launch routine; a launch takes a bomb off the list, places and shows it,
 * then pushes it. The bomb puts itself back on the same list when its flight ends, so the list
 * holds idle bombs and shrinks while others fly.
 */
#include "Scripts/Bomber.h"

#include "Scripts/Bomb.h"
#include "engine/Console.h"
#include "engine/Rigidbody.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void Bomber::OnEnable() {
    FillPool();
    StartCoroutine(LaunchEvery());
}

void Bomber::FillPool() {
    auto& scenes = engine::SceneManager::Instance();
    if (!direction) return;
    if (!scenes.HasTemplate(bomb)) {
        engine::Console::Error(name() + ": no bomb template named '" + bomb + "'");
        return;
    }
    engine::Transform* from = direction->transform();
    for (int i = 0; i < kPoolSize; ++i) {
        engine::GameObject* go = scenes.Instantiate(bomb, from->position(), from->rotation(), transform());
        if (go == nullptr) return;  // the template was refused, and said why
        auto* b = go->GetComponent<Bomb>();
        if (b == nullptr) {
            engine::Console::Error(name() + ": the template '" + bomb + "' has no Bomb");
            scenes.Destroy(go);
            return;
        }
        b->bomber = this;
        go->SetActive(false);
        bombs.emplace_back(b);
    }
}

engine::Routine Bomber::LaunchEvery() {
    while (true) {
        // The wait comes first, so the first bomb leaves 0.2 s after enabling, not at once.
        co_await engine::WaitForSeconds(kLaunchSeconds);
        Launch();
    }
}

void Bomber::Launch() {
    // Bombs destroyed with their object leave empty references behind.
    std::erase_if(bombs, [](const engine::Ref<Bomb>& b) { return !b; });
    // The pool can run dry (a longer flight, bombs lost): that launch is skipped.
    if (bombs.empty() || !direction) return;
    // Taking from the back reuses the bomb returned last.
    Bomb* b = bombs.back().get();
    bombs.pop_back();
    engine::Transform* t = b->transform();
    engine::Transform* from = direction->transform();
    t->SetPosition(from->position());
    t->SetRotation(from->rotation());
    // Showing the bomb runs its OnEnable, which starts the timer for its return.
    b->gameObject()->SetActive(true);
    if (auto* body = b->GetComponent<engine::Rigidbody>()) {
        // A reused body could still carry the motion of its last flight, which would add to the
        // new push.
        body->SetVelocity(engine::Vector3::zero());
        body->SetAngularVelocity(engine::Vector3::zero());
        body->AddForce(force, engine::ForceMode::Acceleration);
    }
}

void Bomber::Deserialize(engine::SceneFields& f) {
    f.Read("bomb", bomb);
    f.Read("direction", direction);
    f.Read("force", force);
    if (bomb.empty()) f.Fail("bomb", "a launcher needs the template of its bombs");
    if (!direction) f.Fail("direction", "a launcher needs the object that gives the launch position");
}
