// One fixed physics step of a level-sized scene: about 200 colliders (track pieces,
// triggers, a wall), 30 dynamic pieces and a kinematic car driving through.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/Collider.h"
#include "engine/Physics.h"
#include "engine/Rigidbody.h"

using namespace engine;

namespace {

struct Level {
    std::vector<std::shared_ptr<GameObject>> objects;
    std::vector<Rigidbody*> pieces;
    GameObject* car = nullptr;

    GameObject* Box(const Vector3& at, const Vector3& size, bool trigger = false) {
        auto go = std::make_shared<GameObject>("Box");
        go->transform()->SetPosition(at);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        objects.push_back(go);
        return go.get();
    }

    Level() {
        Physics::ResetForTests();
        Box({0, -0.5f, 50}, {12, 1, 120});
        // Track furniture along z: kerbs, posts, barriers and pickup triggers.
        for (int i = 0; i < 40; ++i) {
            const float z = static_cast<float>(i) * 2.5f;
            Box({-5.5f, 0.25f, z}, {1, 0.5f, 2.4f});
            Box({5.5f, 0.25f, z}, {1, 0.5f, 2.4f});
            Box({-3, 0.5f, z + 1}, {0.3f, 1, 0.3f})->transform()->SetEulerAngles({0, 20.0f * i, 0});
            Box({3, 1, z + 1}, {2, 2, 0.5f}, true);
        }
        // Frozen wall parts not yet released.
        for (int i = 0; i < 10; ++i) {
            GameObject* part = Box({-2.0f + i * 0.45f, 0.25f, 60}, {0.45f, 0.5f, 0.45f});
            part->AddComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FreezeAll);
        }
        // Released pieces: dynamic.
        for (int i = 0; i < 30; ++i) {
            GameObject* piece = Box({-2.5f + (i % 6) * 1.0f, 1.0f + (i / 6) * 0.8f, 30 + (i % 3) * 0.7f}, {0.5f, 0.5f, 0.5f});
            pieces.push_back(piece->AddComponent<Rigidbody>());
        }
        // The car: a kinematic body with a body and a digger.
        auto carObject = std::make_shared<GameObject>("Car");
        carObject->AddComponent<Rigidbody>()->SetIsKinematic(true);
        objects.push_back(carObject);
        car = carObject.get();
        GameObject* body = Box({0, 0.6f, 0}, {1.6f, 1, 3});
        GameObject* digger = Box({0, 0.4f, 1.8f}, {1.8f, 0.6f, 0.6f});
        body->transform()->SetParent(car->transform());
        digger->transform()->SetParent(car->transform());
    }
    ~Level() {
        objects.clear();
        Physics::ResetForTests();
    }
    void Lift() {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            pieces[i]->transform()->SetPosition(
                {-2.5f + static_cast<float>(i % 6), 3.0f + static_cast<float>(i / 6) * 0.8f, 30.0f + static_cast<float>(i % 3) * 0.7f});
            pieces[i]->SetVelocity({0, -2, 0});
        }
    }
};

void Counters(benchmark::State& state) {
    state.counters["colliders"] = static_cast<double>(PhysicsWorld::Instance().colliders().size());
    state.counters["bodies"] = static_cast<double>(PhysicsWorld::Instance().bodyCount());
    state.counters["contacts"] = static_cast<double>(PhysicsWorld::Instance().contactCount());
}

// Pieces lying in a heap, the car cruising: the common case during a run.
void BM_PhysicsStepSettled(benchmark::State& state) {
    Level level;
    for (int i = 0; i < 200; ++i) Physics::Simulate(0.02f);
    float z = 0;
    for (auto _ : state) {
        z = z > 90 ? 0 : z + 0.1f;
        level.car->transform()->SetPosition({0, 0, z});
        Physics::Simulate(0.02f);
    }
    Counters(state);
}
BENCHMARK(BM_PhysicsStepSettled)->Unit(benchmark::kMicrosecond);

// Pieces falling and landing on each other: the busiest moments, after a wall breaks.
void BM_PhysicsStepFalling(benchmark::State& state) {
    Level level;
    int step = 0;
    for (auto _ : state) {
        if (step++ % 60 == 0) {
            state.PauseTiming();
            level.Lift();
            state.ResumeTiming();
        }
        Physics::Simulate(0.02f);
    }
    Counters(state);
}
BENCHMARK(BM_PhysicsStepFalling)->Unit(benchmark::kMicrosecond);

}  // namespace
