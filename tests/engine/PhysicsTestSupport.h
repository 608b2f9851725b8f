#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Collider.h"
#include "engine/Layers.h"
#include "engine/Physics.h"
#include "engine/Rigidbody.h"
#include "engine/Screen.h"

namespace physics_test {

using namespace engine;

inline void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Owns the objects of one test, so they die with it and leave the world empty.
class World {
public:
    World() { Physics::ResetForTests(); }
    ~World() {
        objects_.clear();
        Physics::ResetForTests();
    }

    std::shared_ptr<GameObject> Object(const std::string& name, const Vector3& position = {}) {
        auto go = std::make_shared<GameObject>(name);
        go->transform()->SetPosition(position);
        objects_.push_back(go);
        return go;
    }
    // An object with a box collider of the given size centred on it.
    std::shared_ptr<GameObject> Box(const std::string& name, const Vector3& position, const Vector3& size = Vector3::one(),
                                    bool trigger = false) {
        auto go = Object(name, position);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return go;
    }
    static Rigidbody* Body(GameObject& go, bool kinematic = false, bool gravity = true) {
        auto* rb = go.AddComponent<Rigidbody>();
        rb->SetIsKinematic(kinematic);
        rb->SetUseGravity(gravity);
        return rb;
    }
    // Drops the test's own reference: the object is destroyed unless someone else holds it.
    void Release(const std::shared_ptr<GameObject>& go) {
        objects_.erase(std::remove(objects_.begin(), objects_.end(), go), objects_.end());
    }

private:
    std::vector<std::shared_ptr<GameObject>> objects_;
};

// Records contact callbacks as "<receiver> <event> <other>".
struct ContactLog : Component {
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(Collider* other) override { log->push_back(name() + " enter " + other->name()); }
    void OnTriggerExit(Collider* other) override { log->push_back(name() + " exit " + other->name()); }
    void OnCollisionEnter(const Collision& c) override { log->push_back(name() + " collide " + c.gameObject->name()); }
};

inline ContactLog* Listen(GameObject& go, std::vector<std::string>& log) {
    auto* c = go.AddComponent<ContactLog>();
    c->log = &log;
    return c;
}

}  // namespace physics_test
