#pragma once

#include <cstdint>
#include <optional>

#include "engine/Object.h"

namespace engine {

enum class ForceMode {
    Force,           // mass-dependent, over the fixed step: dv = F / m * dt
    Acceleration,    // mass-independent, over the fixed step: dv = a * dt
    Impulse,         // mass-dependent, at once: dv = J / m
    VelocityChange,  // mass-independent, at once: dv = v
};

// Bit flags; position freezes act on world axes, rotation freezes on the body's
// local axes.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = (1 << 1) | (1 << 2) | (1 << 3),
    FreezeRotation = (1 << 4) | (1 << 5) | (1 << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
    return static_cast<RigidbodyConstraints>(~static_cast<int>(a) & static_cast<int>(RigidbodyConstraints::FreezeAll));
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints flags) {
    return (static_cast<int>(set) & static_cast<int>(flags)) != 0;
}

// A body moved by the physics world. Its pose is its transform's world pose: the world
// reads it at the start of each fixed step and writes it back at the end, so a script
// may also place a body directly.
//
// A kinematic body is moved only by script; it pushes dynamic bodies aside and is
// never pushed itself. Moved with MovePosition it has a velocity (the move over the
// step) that contacts use: what it pushes takes on its speed and Collision records
// show it. Moved by setting its transform it teleports: bodies it lands in are still
// pushed out (no faster than the world's maxDepenetrationVelocity) but gain no speed.
// Dynamic bodies fall under gravity, take forces and are pushed out of solid colliders.
//
// Units: velocity in world units per second; angularVelocity in radians per second
// about a world axis (the axis is the rotation axis, the length the rate).
class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float m);  // kept at 1e-7 or more
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on) { useGravity_ = on; }
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on) { isKinematic_ = on; }

    // Linear and angular damping per second (0 = none); v *= 1 / (1 + drag * dt).
    float drag() const { return drag_; }
    void SetDrag(float d) { drag_ = d < 0 ? 0 : d; }
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d) { angularDrag_ = d < 0 ? 0 : d; }
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void SetMaxAngularVelocity(float w) { maxAngularVelocity_ = w < 0 ? 0 : w; }

    const Vector3& velocity() const { return velocity_; }
    void SetVelocity(const Vector3& v) { velocity_ = v; }
    const Vector3& angularVelocity() const { return angularVelocity_; }
    void SetAngularVelocity(const Vector3& w) { angularVelocity_ = w; }

    // Takes effect from the next step; freezing an axis also stops motion along it,
    // unfreezing lets gravity and forces act again.
    RigidbodyConstraints constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints c) { constraints_ = c & RigidbodyConstraints::FreezeAll; }

    // Forces and torques collect until the next fixed step, which applies and clears
    // them (see ForceMode). They do nothing to kinematic bodies.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);

    // Moves the body to a world pose at the next step. For a kinematic body this is
    // the way to move with a velocity that contacts see; a dynamic body is placed there.
    void MovePosition(const Vector3& position) { pendingPosition_ = position; }
    void MoveRotation(const Quaternion& rotation) { pendingRotation_ = rotation.Normalized(); }

    Vector3 position() const;
    Quaternion rotation() const;

    void OnEnable() override;
    void OnDisable() override;
    // Fields: "mass", "useGravity", "isKinematic", "drag", "angularDrag",
    // "constraints" (a name or a list of names: "None", "FreezePositionX" ... "Z",
    // "FreezePosition", "FreezeRotationX" ... "Z", "FreezeRotation", "FreezeAll").
    void Deserialize(SceneFields& fields) override;

    static std::optional<RigidbodyConstraints> ConstraintFromName(const std::string& name);

private:
    friend class PhysicsWorld;
    friend class Collider;
    void ClearAccumulators();

    float mass_ = 1.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    float maxAngularVelocity_ = 7.0f;
    Vector3 velocity_;
    Vector3 angularVelocity_;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;

    // Pending until the next step.
    Vector3 force_, acceleration_, impulse_, velocityChange_;
    Vector3 torque_, angularAcceleration_, angularImpulse_, angularVelocityChange_;
    std::optional<Vector3> pendingPosition_;
    std::optional<Quaternion> pendingRotation_;

    // World bookkeeping.
    bool registered_ = false;
    int stepIndex_ = -1;
    // Rises whenever any body joins or leaves the world.
    static inline std::uint64_t registrationVersion_ = 0;
};

}  // namespace engine
