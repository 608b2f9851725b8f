#pragma once

#include <cstdint>
#include <vector>

#include "engine/BoxGeometry.h"
#include "engine/Object.h"

namespace engine {

class Rigidbody;
struct RaycastHit;

// Base of the shapes the physics world knows. A collider takes part in contacts and
// ray casts while it is active and enabled and its object is not marked for
// destruction; it joins the world on OnEnable and leaves it on OnDisable (and on
// destruction, even without callbacks).
//
// A collider belongs to the nearest active rigid body on its own object or an
// ancestor ("attached"); without one it is static (it may still be moved by script).
class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger) { isTrigger_ = trigger; }

    // Surface response, combined with the other collider's by averaging.
    // friction: share of the normal impulse that can slow sliding (0..1, default 0.6);
    // bounciness: share of the approach speed given back (0..1, default 0).
    float friction() const { return friction_; }
    void SetFriction(float f) { friction_ = math::Clamp(f, 0.0f, 1.0f); }
    float bounciness() const { return bounciness_; }
    void SetBounciness(float b) { bounciness_ = math::Clamp01(b); }

    Rigidbody* attachedRigidbody() const;
    // World-space axis-aligned bounds of the shape as posed now.
    Bounds bounds() const { return WorldBox().bounds(); }
    // This collider alone (ignores layers and trigger settings).
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    // The shape as it stands in the world now, from the transform's world pose.
    virtual OrientedBox WorldBox() const = 0;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    // Registration serial in the world, 0 when not registered. A new serial on every
    // registration orders pairs and keeps stale contacts from a previous stint apart.
    std::uint64_t serial_ = 0;
    // The attached body as last found, while no body joined or left the world, no
    // transform changed parent and no component came or went: the physics step asks
    // for every collider's body, and the walk up with a cast per component adds up.
    struct AttachmentStamp {
        std::uint64_t bodies = 0, hierarchy = 0, structure = 0;
        bool operator==(const AttachmentStamp&) const = default;
    };
    mutable bool attachedKept_ = false;
    mutable AttachmentStamp attachedStamp_;
    mutable Rigidbody* attached_ = nullptr;
};

// A box given by its center and size in the object's local space; it follows the
// transform's world position and rotation and is sized by its lossy scale (the
// absolute value of each scale component).
class BoxCollider final : public Collider {
public:
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& c) {
        center_ = c;
        boxKept_ = false;
    }
    const Vector3& size() const { return size_; }
    void SetSize(const Vector3& s) {
        size_ = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
        boxKept_ = false;
    }

    OrientedBox WorldBox() const override;

    // Fields: "center" [x, y, z], "size" [x, y, z], "isTrigger", "friction",
    // "bounciness"; the scene's collider shorthand "box" [cx, cy, cz, sx, sy, sz] and
    // "trigger" mean the same.
    void Deserialize(SceneFields& fields) override;

private:
    Vector3 center_;
    Vector3 size_ = Vector3::one();
    // The world box of the last ask, while neither the pose nor the shape has changed:
    // most colliders stand still, and the physics step asks for every one.
    mutable bool boxKept_ = false;
    mutable std::uint64_t boxPoseVersion_ = 0;
    mutable OrientedBox box_;
};

struct ContactPoint {
    Vector3 point;
    // Points from the other collider toward the one receiving the callback.
    Vector3 normal;
    float separation = 0;  // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What OnCollisionEnter receives: everything about the other side of the contact.
// Pointers are valid during the callback only.
struct Collision {
    Collider* collider = nullptr;     // the other collider
    GameObject* gameObject = nullptr; // its object
    Rigidbody* rigidbody = nullptr;   // its attached body, null when static
    Transform* transform = nullptr;   // its object's transform
    // Velocity of the other side minus this side's, as they met (before the contact
    // was resolved); static colliders count as still, kinematic bodies by their
    // MovePosition speed (still when moved through the transform).
    Vector3 relativeVelocity;
    std::vector<ContactPoint> contacts;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int index) const { return contacts.at(static_cast<std::size_t>(index)); }
};

}  // namespace engine
