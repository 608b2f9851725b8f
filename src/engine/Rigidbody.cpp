/*
 * Collects what scripts ask of a physics body until the fixed step uses it: forces and torques are
 * summed per force mode, and a requested pose waits in an optional. The body joins PhysicsWorld
 * when enabled and leaves it when disabled or destroyed; disabling also drops whatever was still
 * pending. Scene loading fills the settings through Deserialize, which checks mass, damping and
 * constraints before it stores them.
 */
#include "engine/Rigidbody.h"

#include <utility>

#include "engine/Physics.h"
#include "engine/SceneFields.h"

namespace engine {

// A body can die without OnDisable, as when SceneManager::ResetForTests drops its objects, so the
// destructor takes it out of the world too. After a normal disable this is a second Unregister for
// the same body.
Rigidbody::~Rigidbody() { PhysicsWorld::Instance().Unregister(*this); }

// Zero, negative numbers and NaN all fail the comparison and become 1e-7, so dividing by the mass
// stays defined.
void Rigidbody::SetMass(float m) { mass_ = m > 1e-7f ? m : 1e-7f; }

// Calls in one mode add up: two Force pushes of (1, 0, 0) leave (2, 0, 0) for the step. Each mode
// has its own sum because mass and step length enter them differently.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: force_ += force; break;
        case ForceMode::Acceleration: acceleration_ += force; break;
        case ForceMode::Impulse: impulse_ += force; break;
        case ForceMode::VelocityChange: velocityChange_ += force; break;
    }
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: torque_ += torque; break;
        case ForceMode::Acceleration: angularAcceleration_ += torque; break;
        case ForceMode::Impulse: angularImpulse_ += torque; break;
        case ForceMode::VelocityChange: angularVelocityChange_ += torque; break;
    }
}

void Rigidbody::ClearAccumulators() {
    force_ = acceleration_ = impulse_ = velocityChange_ = Vector3::zero();
    torque_ = angularAcceleration_ = angularImpulse_ = angularVelocityChange_ = Vector3::zero();
}

// A pose requested through MovePosition is reported at once, before the step has moved the
// transform.
Vector3 Rigidbody::position() const { return pendingPosition_ ? *pendingPosition_ : transform()->position(); }
Quaternion Rigidbody::rotation() const { return pendingRotation_ ? *pendingRotation_ : transform()->rotation(); }

void Rigidbody::OnEnable() { PhysicsWorld::Instance().Register(*this); }

void Rigidbody::OnDisable() {
    PhysicsWorld::Instance().Unregister(*this);
    // A body hidden and shown again (a pooled bomb) starts without stale pushes.
    ClearAccumulators();
    pendingPosition_.reset();
    pendingRotation_.reset();
}

std::optional<RigidbodyConstraints> Rigidbody::ConstraintFromName(const std::string& name) {
    using C = RigidbodyConstraints;
    static const std::pair<const char*, C> kNames[] = {
        {"None", C::None},
        {"FreezePositionX", C::FreezePositionX},
        {"FreezePositionY", C::FreezePositionY},
        {"FreezePositionZ", C::FreezePositionZ},
        {"FreezePosition", C::FreezePosition},
        {"FreezeRotationX", C::FreezeRotationX},
        {"FreezeRotationY", C::FreezeRotationY},
        {"FreezeRotationZ", C::FreezeRotationZ},
        {"FreezeRotation", C::FreezeRotation},
        {"FreezeAll", C::FreezeAll},
    };
    for (const auto& [n, c] : kNames) {
        if (name == n) return c;
    }
    return std::nullopt;
}

void Rigidbody::Deserialize(SceneFields& fields) {
    float mass = mass_;
    fields.Read("mass", mass);
    // SetMass alone would quietly raise such a mass to 1e-7; a scene that asks for it is refused
    // instead.
    if (!(mass > 0)) return fields.Fail("mass", "expected a number above 0");
    SetMass(mass);
    fields.Read("useGravity", useGravity_);
    fields.Read("isKinematic", isKinematic_);
    float drag = drag_, angularDrag = angularDrag_;
    fields.Read("drag", drag);
    fields.Read("angularDrag", angularDrag);
    if (drag < 0) return fields.Fail("drag", "expected a number of 0 or more");
    if (angularDrag < 0) return fields.Fail("angularDrag", "expected a number of 0 or more");
    drag_ = drag;
    angularDrag_ = angularDrag;
    if (fields.Has("constraints")) {
        std::vector<std::string> names;
        const auto& raw = fields.Raw()["constraints"];
        if (raw.is_string()) names.push_back(raw.get<std::string>());
        else fields.Read("constraints", names);
        if (fields.error()) return;
        // Starting from None makes the list replace earlier constraints: FreezePositionX with
        // FreezeRotationZ gives 2 | 64 = 66, and an empty list clears them.
        RigidbodyConstraints c = RigidbodyConstraints::None;
        for (const auto& n : names) {
            const auto flag = ConstraintFromName(n);
            if (!flag) return fields.Fail("constraints", "unknown constraint '" + n + "'");
            c = c | *flag;
        }
        constraints_ = c;
    }
}

}  // namespace engine
