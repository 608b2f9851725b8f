#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/BoxGeometry.h"
#include "engine/Collider.h"
#include "engine/Object.h"
#include "engine/Ray.h"
#include "engine/Rigidbody.h"

namespace engine {

struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's attached body, or null
    Transform* transform = nullptr;
    Vector3 point;
    Vector3 normal;  // outward surface normal at the point
    float distance = 0;
};

enum class QueryTriggerInteraction {
    UseGlobal,  // follow Physics::queriesHitTriggers (true unless changed)
    Ignore,
    Collide,
};

// Tuning of the world; the defaults suit objects of about a unit in size.
struct PhysicsSettings {
    Vector3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true;
    // Solid boxes closer than this count as touching, so a body resting on the
    // ground keeps one continuous contact.
    float contactOffset = 0.01f;
    // Penetration left in place after a push-out: a resting body stays in contact
    // instead of flickering in and out.
    float penetrationSlop = 0.005f;
    // Approach speeds below this do not bounce, so restitution never makes resting
    // bodies jitter.
    float bounceThreshold = 2.0f;
    // Cap on how fast a body found deep inside a solid (or two dynamic bodies inside
    // each other) is pulled out: it slides out over a few steps instead of jumping.
    float maxDepenetrationVelocity = 10.0f;
    int solverIterations = 4;
    // A fast body is moved in up to this many sub-steps so it cannot pass through
    // a thin solid between two steps.
    int maxSubsteps = 8;
};

// The process-wide simulation: the registry of active colliders and bodies, the fixed
// step, contacts and their callbacks, and queries.
//
// One Step(dt):
//   1. applies MovePosition/MoveRotation, then reads the pose of every active body
//      and collider from its transform (so script moves since the last step count);
//   2. integrates dynamic bodies (semi-implicit Euler: forces and gravity change the
//      velocity, then the new velocity moves the body), honouring constraints;
//   3. pushes dynamic bodies out of solid static and kinematic colliders along the
//      axis of least penetration, removing the approaching part of the velocity
//      (with friction and bounciness), then separates overlapping dynamic bodies;
//   4. writes the new poses back to the transforms;
//   5. finds the overlapping pairs and delivers, in this order and each group in pair
//      order (pairs ordered by the colliders' registration): OnTriggerExit, then
//      OnTriggerEnter and OnCollisionEnter.
//
// Pairs: a pair with a trigger is a trigger pair, whatever bodies the two have (a
// car moved by script enters a trigger without any body). A pair of solids is a
// collision pair when at least one side has a dynamic body. Colliders of the same
// object or the same body never pair.
//
// Delivery: each callback goes to every awoken component of the collider's object,
// enabled or not, then to the object of its attached body when that is another
// object; both sides of a pair are told, lower registration first. Before every
// single call the pair is checked again, so a callback that destroys, deactivates or
// disables either side stops the rest of that pair's delivery. A pair that ends
// because a collider was disabled or destroyed (or its object deactivated or marked
// for destruction) ends silently, without OnTriggerExit; if it comes back while still
// overlapping, that is a new enter.
class PhysicsWorld {
public:
    static PhysicsWorld& Instance();

    void Step(float fixedDeltaTime);

    PhysicsSettings& settings() { return settings_; }
    const PhysicsSettings& settings() const { return settings_; }

    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
                 QueryTriggerInteraction query) const;
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, LayerMask mask,
                                       QueryTriggerInteraction query) const;
    // Layers whose colliders neither collide nor report contacts with each other
    // (queries are not affected). Symmetric; all layers meet by default.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;

    // Colliders overlapping a box (registration order).
    std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                                      LayerMask mask, QueryTriggerInteraction query) const;

    // Active colliders in registration order.
    std::vector<Collider*> colliders() const;
    std::size_t bodyCount() const { return bodies_.size(); }
    // Pairs overlapping at the end of the last step.
    std::size_t contactCount() const { return contacts_.size(); }

    // Forgets every collider, body and contact and restores the default settings and
    // layer matrix.
    void Reset();

    // Called by the components on enable and disable.
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(Rigidbody& rb);
    void Unregister(Rigidbody& rb);

private:
    PhysicsWorld() = default;

    // One active collider as posed during the current step.
    struct StepCollider {
        Collider* collider = nullptr;
        std::uint64_t serial = 0;
        GameObject* gameObject = nullptr;
        OrientedBox box;
        Bounds aabb;
        int body = -1;  // index into stepBodies_, -1 when static
        int layer = 0;
        bool trigger = false;
    };
    // One active body during the current step.
    struct StepBody {
        Rigidbody* rb = nullptr;
        Vector3 position, startPosition;
        Quaternion rotation, startRotation;
        Vector3 velocity, angularVelocity;
        Vector3 free;  // 1 on world axes the body may move along, 0 where frozen
        float invMass = 0;
        bool dynamic = false;  // not kinematic
        bool movable = false;  // dynamic and free on some axis
        bool moved = false;
        // What contacts see: the impact velocity of a dynamic body (after forces, before
        // any push-out), the MovePosition speed of a kinematic one.
        Vector3 contactVelocity;
        float minHalf = 0;              // smallest half size of its solid boxes
        std::vector<int> colliders;     // its solid colliders (indices into stepColliders_)
        std::vector<int> obstacles;     // static and kinematic solids it may touch this step
    };
    struct PairKey {
        std::uint64_t a, b;  // serials, a < b
        bool trigger;
    };
    struct Event;

    bool IsLive(const Collider& c) const;
    bool HitsTriggers(QueryTriggerInteraction q) const;
    void Prepare(float dt);
    void Integrate(float dt);
    void Move(float dt);
    void SolveStatic(StepBody& body, float dt);
    void SolveDynamicPairs(float dt);
    bool FindSolverPairs(bool& nearKnown, int heldAxis);
    int SortHeld();
    void KeepSolverState(std::vector<Vector3>& out) const;
    void TranslateBody(StepBody& body, const Vector3& delta);
    void WriteBack();
    void Detect(std::vector<Event>& events);
    void Deliver(const std::vector<Event>& events);
    bool StillValid(const Event& e) const;
    void DeliverSide(const Event& e, bool sideA);

    struct ColliderEntry {
        Collider* collider;
        std::uint64_t serial;
    };
    bool LayersMeet(const StepCollider& a, const StepCollider& b) const;

    PhysicsSettings settings_;
    LayerMask ignoredLayers_[32] = {};  // bit j of entry i: layers i and j do not meet
    std::vector<ColliderEntry> entries_;  // ascending serial
    std::vector<Rigidbody*> bodies_;      // registration order
    std::uint64_t nextSerial_ = 1;
    bool stepping_ = false;
    std::vector<PairKey> contacts_;  // sorted by (a, b)
    // Where the two colliders of each contact stood in that step's collider list.
    std::vector<std::pair<int, int>> contactsAt_;
    std::vector<int> scratchNowAt_;

    // Scratch reused across steps to avoid allocating every step.
    std::vector<StepCollider> stepColliders_;
    std::vector<StepBody> stepBodies_;
    std::size_t stepBodyCount_ = 0;
    std::vector<int> scratchIndices_;
    std::vector<int> scratchHeld_;
    std::vector<char> scratchSame_;
    std::vector<std::pair<int, int>> scratchPairs_;
    // The solver's pairs within reach at the start of the step, the centres they were
    // found at, and the movable bodies' state before a pass.
    std::vector<std::pair<int, int>> scratchNear_;
    std::vector<int> scratchSweep_;
    std::vector<Vector3> scratchFoundAt_;
    std::vector<Vector3> scratchBefore_, scratchAfter_;
    // The held boxes of the last step in index order (serial, bounds), the order they
    // sorted in (positions in that list) and the axis.
    std::vector<std::pair<std::uint64_t, Bounds>> lastHeld_;
    std::vector<std::size_t> lastHeldOrder_;
    int lastHeldAxis_ = -1;
    // Every collider at the end of the last step, by serial, as far as pairing goes,
    // and the contact offset, sweep axis and layer matrix it was paired with.
    struct LastCollider {
        std::uint64_t serial;
        OrientedBox box;
        const Rigidbody* body;
        int layer;
        bool trigger, dynamic;
    };
    std::vector<LastCollider> lastColliders_;
    float lastContactOffset_ = -1;
    int lastDetectAxis_ = -1;
    LayerMask lastIgnoredLayers_[32] = {};
    std::vector<char> scratchKept_;
    std::vector<int> scratchChanged_, scratchUnchanged_;
};

// The static face of the world that scripts use.
class Physics {
public:
    static constexpr LayerMask IgnoreRaycastLayer = 1u << 2;
    static constexpr LayerMask DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr LayerMask AllLayers = ~0u;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static Vector3 gravity() { return PhysicsWorld::Instance().settings().gravity; }
    static void SetGravity(const Vector3& g) { PhysicsWorld::Instance().settings().gravity = g; }
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true) {
        PhysicsWorld::Instance().IgnoreLayerCollision(layer1, layer2, ignore);
    }
    static bool GetIgnoreLayerCollision(int layer1, int layer2) {
        return PhysicsWorld::Instance().GetIgnoreLayerCollision(layer1, layer2);
    }
    static bool queriesHitTriggers() { return PhysicsWorld::Instance().settings().queriesHitTriggers; }
    static void SetQueriesHitTriggers(bool on) { PhysicsWorld::Instance().settings().queriesHitTriggers = on; }

    // One fixed step of the whole world (the scene manager's physics step).
    static void Simulate(float fixedDeltaTime) { PhysicsWorld::Instance().Step(fixedDeltaTime); }

    // The nearest collider the ray meets within maxDistance on the masked layers
    // (bit 1 << layer of the collider's object). A ray starting inside a collider does
    // not hit that collider. The default mask leaves out the "Ignore Raycast" layer.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity,
                        LayerMask layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
                        LayerMask layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = Infinity, LayerMask layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        LayerMask layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Infinity,
                                              LayerMask layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& rotation = Quaternion::identity(),
                                             LayerMask layerMask = AllLayers,
                                             QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);

    // Clears the world, the settings and the layer matrix (tests).
    static void ResetForTests() { PhysicsWorld::Instance().Reset(); }
};

}  // namespace engine
