/*
 * Keeps a collider's place in the physics world, finds the body it belongs to and tests rays
 * against its box. A ray cast goes through the virtual WorldBox, so a shape supplies only its box.
 * The attached body and the world box are kept in mutable members, each compared with version
 * counters on the next ask, so const queries may write to the object. Code that changes the box's
 * shape must also clear boxKept_, because the pose version does not cover it.
 */
#include "engine/Collider.h"

#include "engine/Physics.h"
#include "engine/SceneFields.h"

namespace engine {

Collider::~Collider() { PhysicsWorld::Instance().Unregister(*this); }

void Collider::OnEnable() { PhysicsWorld::Instance().Register(*this); }
void Collider::OnDisable() { PhysicsWorld::Instance().Unregister(*this); }

Rigidbody* Collider::attachedRigidbody() const {
    const AttachmentStamp now{Rigidbody::registrationVersion_, Transform::hierarchyVersion(),
                              GameObject::structureVersion()};
    // A null result is kept too, which is why a separate flag marks the stamp as filled in.
    if (attachedKept_ && attachedStamp_ == now) return attached_;
    attached_ = nullptr;
    for (const Transform* t = transform(); t != nullptr && attached_ == nullptr; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            auto* rb = dynamic_cast<Rigidbody*>(c.get());
            // An unregistered body is passed over and the walk goes on, so an ancestor's
            // registered body can still be found.
            if (rb != nullptr && rb->registered_) {
                attached_ = rb;
                break;
            }
        }
    }
    attachedKept_ = true;
    attachedStamp_ = now;
    return attached_;
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    // The negated comparison also rejects a NaN distance, and the length test rejects a zero
    // direction.
    if (ray.direction.sqrMagnitude() < 0.5f || !(maxDistance >= 0) || !isActiveAndEnabled()) return false;
    float d;
    Vector3 n;
    // On a miss hit is left untouched.
    if (!RayBox(ray, WorldBox(), maxDistance, &d, &n)) return false;
    hit.collider = const_cast<Collider*>(this);
    hit.gameObject = gameObject();
    hit.rigidbody = attachedRigidbody();
    hit.transform = transform();
    hit.point = ray.GetPoint(d);
    hit.normal = n;
    hit.distance = d;
    return true;
}

OrientedBox BoxCollider::WorldBox() const {
    const Transform* t = transform();
    if (t == nullptr) return OrientedBox::From(center_, Quaternion::identity(), size_ * 0.5f);
    if (boxKept_ && boxPoseVersion_ == t->poseVersion()) return box_;
    const Vector3 s = t->lossyScale();
    const Vector3 absScale{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    // The box takes half extents: size (2, 1, 1) under scale (-3, 1, 1) gives (3, 0.5, 0.5).
    box_ = OrientedBox::From(t->TransformPoint(center_), t->rotation(), Vector3::Scale(size_, absScale) * 0.5f);
    boxPoseVersion_ = t->poseVersion();
    boxKept_ = true;
    return box_;
}

void BoxCollider::Deserialize(SceneFields& fields) {
    // Cleared before any field is read, so the early returns cannot leave a box from the old
    // shape.
    boxKept_ = false;
    if (fields.Has("box")) {
        std::vector<float> box;
        fields.Read("box", box);
        if (box.size() != 6) {
            fields.Fail("box", "expected [cx, cy, cz, sx, sy, sz]");
            return;
        }
        center_ = {box[0], box[1], box[2]};
        size_ = {box[3], box[4], box[5]};
    }
    fields.Read("center", center_);
    fields.Read("size", size_);
    if (size_.x < 0 || size_.y < 0 || size_.z < 0) {
        fields.Fail(fields.Has("size") ? "size" : "box", "sizes must not be negative");
        return;
    }
    bool trigger = isTrigger();
    fields.Read("trigger", trigger);
    fields.Read("isTrigger", trigger);
    SetIsTrigger(trigger);
    float friction = this->friction(), bounciness = this->bounciness();
    fields.Read("friction", friction);
    fields.Read("bounciness", bounciness);
    // Checked before the setters, which would silently clamp: 1.5 is reported instead of becoming
    // 1.
    if (friction < 0 || friction > 1) return fields.Fail("friction", "expected a number from 0 to 1");
    if (bounciness < 0 || bounciness > 1) return fields.Fail("bounciness", "expected a number from 0 to 1");
    SetFriction(friction);
    SetBounciness(bounciness);
}

}  // namespace engine
