/*
 * Simulates rigid bodies made of boxes and answers ray and box queries. Step copies the live
 * bodies and colliders into step arrays (Prepare), applies forces (Integrate), moves the bodies
 * against static and kinematic solids (Move), separates dynamic ones (SolveDynamicPairs), writes
 * the result to the transforms (WriteBack), then compares touching pairs with those of the last
 * step (Detect) and runs the callbacks (Deliver). Indices into the step arrays hold for one step,
 * while serials identify colliders across steps. Queries do without those arrays and ask each
 * registered collider for its box.
 */
#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/Console.h"

namespace engine {

namespace {

float Comp(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
Vector3 Mask(const Vector3& v, const Vector3& free) { return Vector3::Scale(v, free); }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A factor for each world axis, 1 when free and 0 when frozen, which Mask multiplies in. With all
// three frozen it is zero, and Prepare then takes the body as one that cannot be moved.
Vector3 FreeAxes(RigidbodyConstraints c) {
    return {HasAny(c, RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
            HasAny(c, RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
            HasAny(c, RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f};
}

// On each axis the centres may be as far apart as the half sizes and the margin add up to, and
// touching counts: half sizes of 0.5 and a margin of 0.1 meet up to 1.1 apart. A NaN fails the
// comparison, so such a box meets nothing.
bool Intersects(const Bounds& a, const Bounds& b, float margin) {
    return std::fabs(a.center.x - b.center.x) <= a.extents.x + b.extents.x + margin &&
           std::fabs(a.center.y - b.center.y) <= a.extents.y + b.extents.y + margin &&
           std::fabs(a.center.z - b.center.z) <= a.extents.z + b.extents.z + margin;
}

float LowEnd(const Bounds& b, int axis) { return Comp(b.center, axis) - Comp(b.extents, axis); }
float HighEnd(const Bounds& b, int axis) { return Comp(b.center, axis) + Comp(b.extents, axis); }

// A sweep along an axis meets two boxes when the later low end is not past the earlier
// box's high end grown by the margin.
bool SweepMeets(const Bounds& a, const Bounds& b, int axis, float margin) {
    // The same sums as in the sweeps below, where Intersects compares centre distances. For bounds
    // that barely touch, rounding can make the two disagree, so FindSolverPairs asks both to get
    // the pairs a sweep would give.
    const float la = LowEnd(a, axis), lb = LowEnd(b, axis);
    return la <= lb ? lb <= HighEnd(a, axis) + margin : la <= HighEnd(b, axis) + margin;
}

// The axis along which the centres are most spread out, summed in the order given.
template <typename BoundsOf>
int SpreadAxis(const std::vector<int>& idx, BoundsOf&& boundsOf) {
    // idx must not be empty, since its size divides the sums; the callers pass two indices or
    // more. Adding floats in another order can change the last bits and so the axis picked.
    Vector3 mean, sq;
    for (int i : idx) {
        const Vector3& c = boundsOf(i).center;
        mean += c;
        sq += Vector3::Scale(c, c);
    }
    const float n = static_cast<float>(idx.size());
    mean = mean / n;
    // Variance as the mean of the squares less the square of the mean: centres at 0 and 4 give 8 -
    // 4 = 4. Ties go to x, then to y.
    const Vector3 var = sq / n - Vector3::Scale(mean, mean);
    return var.x >= var.y && var.x >= var.z ? 0 : (var.y >= var.z ? 1 : 2);
}

// By low end, then index. The ends are worked out once, not at every comparison.
template <typename BoundsOf>
void SortByLowEndOn(std::vector<int>& idx, BoundsOf&& boundsOf, int axis) {
    static std::vector<std::pair<float, int>> keyed;
    keyed.clear();
    for (int i : idx) keyed.emplace_back(LowEnd(boundsOf(i), axis), i);
    std::sort(keyed.begin(), keyed.end(), [](const std::pair<float, int>& x, const std::pair<float, int>& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = keyed[k].second;
}

// The same for boxes that were in that order a moment ago and have hardly moved, with
// finite bounds: an insertion sort then takes about one pass. The order is the same (ends,
// then indices, order them fully).
template <typename BoundsOf>
void ResortByLowEndOn(std::vector<int>& idx, BoundsOf&& boundsOf, int axis) {
    static std::vector<std::pair<float, int>> keyed;
    keyed.clear();
    for (int i : idx) keyed.emplace_back(LowEnd(boundsOf(i), axis), i);
    auto before = [](const std::pair<float, int>& x, const std::pair<float, int>& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    };
    // Low ends 1, 3, 2: the item 2 passes 3 and stops at 1. An item already in place costs one
    // comparison. A NaN would break the ordering, hence the demand for finite bounds.
    for (std::size_t k = 1; k < keyed.size(); ++k) {
        const auto item = keyed[k];
        std::size_t j = k;
        for (; j > 0 && before(item, keyed[j - 1]); --j) keyed[j] = keyed[j - 1];
        keyed[j] = item;
    }
    for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = keyed[k].second;
}

// Candidate pairs of boxes whose bounds (grown by margin) meet: sort along the axis and
// sweep. Pairs come out as (lower, higher).
template <typename BoundsOf, typename Fn>
void SweepPairsAlong(std::vector<int>& idx, int axis, BoundsOf&& boundsOf, float margin, Fn&& fn) {
    if (idx.size() < 2) return;
    auto lo = [&](int i) { return LowEnd(boundsOf(i), axis); };
    auto hi = [&](int i) { return HighEnd(boundsOf(i), axis); };
    // idx stays in this order for the caller, and FindSolverPairs reproduces that effect when it
    // skips the sweep.
    SortByLowEndOn(idx, boundsOf, axis);
    for (std::size_t i = 0; i < idx.size(); ++i) {
        // Low ends only grow along idx, so the first box starting past this end closes the search.
        // For [0, 2], [1, 3] and [5, 6] without margin, the first box is tested with the second
        // and stops at the third.
        const float end = hi(idx[i]) + margin;
        for (std::size_t j = i + 1; j < idx.size() && lo(idx[j]) <= end; ++j) {
            if (Intersects(boundsOf(idx[i]), boundsOf(idx[j]), margin)) {
                fn(std::min(idx[i], idx[j]), std::max(idx[i], idx[j]));
            }
        }
    }
}

// The same along the axis on which the boxes are most spread out.
template <typename BoundsOf, typename Fn>
void SweepPairs(std::vector<int>& idx, BoundsOf&& boundsOf, float margin, Fn&& fn) {
    if (idx.size() < 2) return;
    SweepPairsAlong(idx, SpreadAxis(idx, boundsOf), boundsOf, margin, fn);
}

// The same, between two sets: pairs of one box of `a` and one of `b` whose bounds meet.
// `b` comes sorted by the low end along `axis` (its boxes do not move meanwhile); `a`
// is sorted here. Pairs come out as (lower, higher).
template <typename BoundsOf, typename Fn>
void SweepBetween(std::vector<int>& a, const std::vector<int>& b, int axis, BoundsOf&& boundsOf, float margin,
                  Fn&& fn) {
    if (a.empty() || b.empty()) return;
    auto lo = [&](int i) { return LowEnd(boundsOf(i), axis); };
    auto hi = [&](int i) { return HighEnd(boundsOf(i), axis); };
    SortByLowEndOn(a, boundsOf, axis);
    auto meet = [&](int x, int y) {
        if (Intersects(boundsOf(x), boundsOf(y), margin)) fn(std::min(x, y), std::max(x, y));
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // A merge of two sorted lists: the box that starts first looks ahead in the other list and
        // is then done with. A pair is thus reported once, by whichever of its boxes starts first;
        // on equal low ends that is the one of `a`.
        if (lo(a[i]) <= lo(b[j])) {
            const float end = hi(a[i]) + margin;
            for (std::size_t k = j; k < b.size() && lo(b[k]) <= end; ++k) meet(a[i], b[k]);
            ++i;
        } else {
            const float end = hi(b[j]) + margin;
            for (std::size_t k = i; k < a.size() && lo(a[k]) <= end; ++k) meet(a[k], b[j]);
            ++j;
        }
    }
}

// Sorts boxes that stay put by the low end of their bounds along the axis on which
// they spread most; returns that axis.
template <typename BoundsOf>
int SortByLowEnd(std::vector<int>& idx, BoundsOf&& boundsOf) {
    if (idx.empty()) return 0;
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<float>::max();
        hi[k] = std::numeric_limits<float>::lowest();
    }
    for (int i : idx) {
        const Bounds& b = boundsOf(i);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], Comp(b.center, k) - Comp(b.extents, k));
            hi[k] = std::max(hi[k], Comp(b.center, k) + Comp(b.extents, k));
        }
    }
    const float sx = hi[0] - lo[0], sy = hi[1] - lo[1], sz = hi[2] - lo[2];
    const int axis = sx >= sy && sx >= sz ? 0 : (sy >= sz ? 1 : 2);
    SortByLowEndOn(idx, boundsOf, axis);
    return axis;
}

// Compares bits, not values: 0 and -0 differ, and a NaN equals the same NaN. A needless
// "different" only makes Detect run the exact test.
bool SameBox(const OrientedBox& x, const OrientedBox& y) { return std::memcmp(&x, &y, sizeof(OrientedBox)) == 0; }
static_assert(std::is_trivially_copyable_v<OrientedBox>);

}  // namespace

// A change of contact waiting for its callbacks. An earlier callback may have destroyed a collider
// by the time this event comes up, so a and b may be followed only after StillValid has checked
// the weak pointers and the serials.
struct PhysicsWorld::Event {
    enum Kind { TriggerExit, TriggerEnter, CollisionEnter } kind;
    Collider* a;
    Collider* b;
    std::uint64_t serialA, serialB;
    std::weak_ptr<Component> aliveA, aliveB;
    Collision forA, forB;  // collision enters only
};

PhysicsWorld& PhysicsWorld::Instance() {
    static PhysicsWorld world;
    return world;
}

// ---- registration ----

void PhysicsWorld::Register(Collider& c) {
    // Serial 0 means not registered. Serials only grow and new entries go at the end, so entries_
    // stays sorted by serial; the binary searches in Unregister and Detect need that.
    if (c.serial_ != 0) return;
    c.serial_ = nextSerial_++;
    entries_.push_back({&c, c.serial_});
}

// The serial is not handed out again: a collider that registers anew counts as a new one at the
// end of the list, and contacts kept under the old serial end without a TriggerExit.
void PhysicsWorld::Unregister(Collider& c) {
    if (c.serial_ == 0) return;
    auto it = std::lower_bound(entries_.begin(), entries_.end(), c.serial_,
                               [](const ColliderEntry& e, std::uint64_t s) { return e.serial < s; });
    if (it != entries_.end() && it->collider == &c) entries_.erase(it);
    c.serial_ = 0;
}

void PhysicsWorld::Register(Rigidbody& rb) {
    if (rb.registered_) return;
    rb.registered_ = true;
    ++Rigidbody::registrationVersion_;
    bodies_.push_back(&rb);
}

void PhysicsWorld::Unregister(Rigidbody& rb) {
    if (!rb.registered_) return;
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &rb), bodies_.end());
    rb.registered_ = false;
    ++Rigidbody::registrationVersion_;
    rb.stepIndex_ = -1;
}

void PhysicsWorld::Reset() {
    // The marks on colliders and bodies must be cleared while the lists still lead to them; a mark
    // left set would make a later Register return early. nextSerial_ keeps counting, so serials
    // from before do not come back.
    for (auto& e : entries_) e.collider->serial_ = 0;
    for (Rigidbody* rb : bodies_) {
        rb->registered_ = false;
        rb->stepIndex_ = -1;
    }
    ++Rigidbody::registrationVersion_;
    entries_.clear();
    bodies_.clear();
    contacts_.clear();
    contactsAt_.clear();
    lastColliders_.clear();
    // An axis of -1 tells Detect and SortHeld that nothing remembered applies, which is why
    // lastHeld_ need not be cleared.
    lastDetectAxis_ = -1;
    lastHeldAxis_ = -1;
    stepColliders_.clear();
    stepBodyCount_ = 0;
    settings_ = PhysicsSettings{};
    for (LayerMask& m : ignoredLayers_) m = 0;
}

void PhysicsWorld::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return;
    const auto i = static_cast<std::size_t>(layer1), j = static_cast<std::size_t>(layer2);
    // Both rows are written: ignoring 3 and 5 sets bit 5 in row 3 and bit 3 in row 5. LayersMeet
    // relies on this and reads one row.
    if (ignore) {
        ignoredLayers_[i] |= 1u << layer2;
        ignoredLayers_[j] |= 1u << layer1;
    } else {
        ignoredLayers_[i] &= ~(1u << layer2);
        ignoredLayers_[j] &= ~(1u << layer1);
    }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
    return (ignoredLayers_[static_cast<std::size_t>(layer1)] & (1u << layer2)) != 0;
}

bool PhysicsWorld::LayersMeet(const StepCollider& a, const StepCollider& b) const {
    return (ignoredLayers_[static_cast<std::size_t>(a.layer)] & (1u << b.layer)) == 0;
}

std::vector<Collider*> PhysicsWorld::colliders() const {
    std::vector<Collider*> out;
    for (const auto& e : entries_) {
        if (IsLive(*e.collider)) out.push_back(e.collider);
    }
    return out;
}

bool PhysicsWorld::IsLive(const Collider& c) const {
    const GameObject* go = c.gameObject();
    return c.serial_ != 0 && go != nullptr && !go->IsPendingDestroy() && !go->IsDestroyed() && c.isActiveAndEnabled();
}

bool PhysicsWorld::HitsTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && settings_.queriesHitTriggers);
}

// ---- the step ----

void PhysicsWorld::Step(float dt) {
    // Deliver runs callbacks while stepping_ is set, so a Step called from one of them ends here
    // instead of rebuilding the step arrays in the middle of a delivery.
    if (stepping_) {
        Console::Warning("Physics step requested from inside a physics callback; ignored");
        return;
    }
    // Written as !(dt > 0) to turn NaN away as well; Prepare divides by dt.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    // Clears the flag on every way out, an exception from a callback included; left set, it would
    // make each later Step return early.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{stepping_};
    stepping_ = true;
    // Integrate sets the velocities Move travels by, and Move lists the obstacles
    // SolveDynamicPairs needs. WriteBack must come before Detect because it refreshes the bounds
    // that are swept there, and before Deliver so that callbacks find the new transforms.
    Prepare(dt);
    Integrate(dt);
    Move(dt);
    SolveDynamicPairs(dt);
    WriteBack();
    std::vector<Event> events;
    Detect(events);
    Deliver(events);
}

void PhysicsWorld::Prepare(float dt) {
    // All indices are cleared first, also for bodies skipped below, so no collider can be tied to
    // a slot that now belongs to another body.
    for (Rigidbody* rb : bodies_) rb->stepIndex_ = -1;
    stepBodyCount_ = 0;
    for (Rigidbody* rb : bodies_) {
        GameObject* go = rb->gameObject();
        if (go == nullptr || go->IsPendingDestroy() || go->IsDestroyed() || !rb->isActiveAndEnabled()) continue;
        Transform* t = rb->transform();
        // Only MovePosition gives a kinematic body a speed that contacts see; a script
        // that sets the transform teleports it (placing the car at the start must not
        // fling whatever it lands on).
        Vector3 kinematicVelocity;
        if (rb->pendingPosition_) {
            // The old position must be read before SetPosition. Going from x = 1 to 1.1 in 0.02 s
            // counts as 5 units per second.
            kinematicVelocity = (*rb->pendingPosition_ - t->position()) / dt;
            t->SetPosition(*rb->pendingPosition_);
        }
        if (rb->pendingRotation_) t->SetRotation(*rb->pendingRotation_);
        rb->pendingPosition_.reset();
        rb->pendingRotation_.reset();
        // Slots are reused from step to step and the vector only grows, so stepBodyCount_ and not
        // size() bounds the loops over bodies.
        if (stepBodies_.size() <= stepBodyCount_) stepBodies_.emplace_back();
        StepBody& b = stepBodies_[stepBodyCount_];
        rb->stepIndex_ = static_cast<int>(stepBodyCount_++);
        b.rb = rb;
        b.position = b.startPosition = t->position();
        b.rotation = b.startRotation = t->rotation();
        b.dynamic = !rb->isKinematic_;
        // A kinematic body gets no free axis and so is not movable: the solvers leave it where it
        // is. A dynamic body frozen on all three axes is not movable either but stays dynamic, the
        // held kind SolveDynamicPairs treats apart.
        b.free = b.dynamic ? FreeAxes(rb->constraints_) : Vector3::zero();
        b.movable = b.free.sqrMagnitude() > 0;
        b.invMass = b.dynamic ? 1.0f / rb->mass_ : 0.0f;
        b.velocity = b.dynamic ? rb->velocity_ : Vector3::zero();
        b.angularVelocity = b.dynamic ? rb->angularVelocity_ : Vector3::zero();
        b.contactVelocity = b.dynamic ? Vector3::zero() : kinematicVelocity;
        b.moved = false;
        b.minHalf = std::numeric_limits<float>::max();
        b.colliders.clear();
        b.obstacles.clear();
    }

    stepColliders_.clear();
    // Going through entries_ in order keeps stepColliders_ sorted by serial. A lower index thus
    // means a lower serial, which Detect uses for its searches and pair keys.
    for (const auto& e : entries_) {
        Collider* c = e.collider;
        if (!IsLive(*c)) continue;
        StepCollider sc;
        sc.collider = c;
        sc.serial = e.serial;
        sc.gameObject = c->gameObject();
        sc.box = c->WorldBox();
        sc.aabb = sc.box.bounds();
        sc.trigger = c->isTrigger();
        sc.layer = sc.gameObject->layer();
        Rigidbody* rb = c->attachedRigidbody();
        // -1 marks a collider without a body in this step, which is then handled as static.
        sc.body = rb != nullptr ? rb->stepIndex_ : -1;
        // Triggers stay off the body's list because they are not solved; Integrate turns them with
        // the body and WriteBack moves them.
        if (sc.body >= 0 && !sc.trigger) {
            StepBody& b = stepBodies_[static_cast<std::size_t>(sc.body)];
            b.colliders.push_back(static_cast<int>(stepColliders_.size()));
            b.minHalf = std::min({b.minHalf, sc.box.half.x, sc.box.half.y, sc.box.half.z});
        }
        stepColliders_.push_back(sc);
    }
}

void PhysicsWorld::Integrate(float dt) {
    for (std::size_t i = 0; i < stepBodyCount_; ++i) {
        StepBody& b = stepBodies_[i];
        Rigidbody& rb = *b.rb;
        if (b.dynamic) {
            Vector3 v = b.velocity;
            if (rb.useGravity_) v += settings_.gravity * dt;
            // Force and impulse are divided by the mass, acceleration and velocity change are not;
            // only force and acceleration are scaled by dt. For mass 2 and dt 0.02, a force of 10
            // adds 0.1 and an impulse of 10 adds 5.
            v += (rb.force_ * b.invMass + rb.acceleration_) * dt + rb.impulse_ * b.invMass + rb.velocityChange_;
            // Dividing by 1 + drag * dt slows the body without turning it round, however large the
            // drag: drag 50 at dt 0.02 halves the speed.
            v *= 1.0f / (1.0f + rb.drag_ * dt);
            b.velocity = Mask(v, b.free);

            const RigidbodyConstraints c = rb.constraints_;
            if ((c & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation) {
                // Held on every rotation axis, whatever turns it: what is left of its
                // spin in its own axes is nothing, turned back into the world.
                b.angularVelocity = b.rotation * Vector3{0, 0, 0};
                b.contactVelocity = b.velocity;
                // The continue skips the call at the end of the loop, so it is made here too.
                rb.ClearAccumulators();
                continue;
            }
            // Inertia of a solid box the size of the first collider (or a unit cube),
            // about the body's own axes: good enough for torques on simple pieces.
            Vector3 h{0.5f, 0.5f, 0.5f};
            if (!b.colliders.empty()) h = stepColliders_[static_cast<std::size_t>(b.colliders[0])].box.half;
            const float m = rb.mass_;
            // m / 3 times the squares of the other two half sizes: a unit cube of mass 3 gets 0.5
            // on each axis. The 1e-6 keeps a box without size from dividing by zero.
            const Vector3 inertia{m / 3.0f * (h.y * h.y + h.z * h.z) + 1e-6f, m / 3.0f * (h.x * h.x + h.z * h.z) + 1e-6f,
                                  m / 3.0f * (h.x * h.x + h.y * h.y) + 1e-6f};
            const Quaternion inv = b.rotation.Inverse();
            // The inertia holds along the body's axes, so the torque is turned into them, divided
            // there and turned back into the world.
            const Vector3 localTorque = inv * (rb.torque_ * dt + rb.angularImpulse_);
            Vector3 w = b.angularVelocity;
            w += b.rotation * Vector3{localTorque.x / inertia.x, localTorque.y / inertia.y, localTorque.z / inertia.z};
            w += rb.angularAcceleration_ * dt + rb.angularVelocityChange_;
            w *= 1.0f / (1.0f + rb.angularDrag_ * dt);
            if (HasAny(c, RigidbodyConstraints::FreezeRotation)) {
                Vector3 local = inv * w;
                if (HasAny(c, RigidbodyConstraints::FreezeRotationX)) local.x = 0;
                if (HasAny(c, RigidbodyConstraints::FreezeRotationY)) local.y = 0;
                if (HasAny(c, RigidbodyConstraints::FreezeRotationZ)) local.z = 0;
                w = b.rotation * local;
            }
            const float rate = w.magnitude();
            // Scaling the whole vector keeps the spin axis: with a limit of 7, a rate of 14 is
            // halved.
            if (rate > rb.maxAngularVelocity_) w = w * (rb.maxAngularVelocity_ / rate);
            b.angularVelocity = w;
            const float angle = w.magnitude() * dt;
            if (angle > 1e-7f) {
                // w is in radians per second and AngleAxis takes degrees. dq is a turn in world
                // axes, hence on the left; normalizing keeps rounding from building up over many
                // steps.
                const Quaternion dq = Quaternion::AngleAxis(angle * math::kRad2Deg, w);
                b.rotation = (dq * b.rotation).Normalized();
                for (int ci : b.colliders) stepColliders_[static_cast<std::size_t>(ci)].box.RotateAbout(b.position, dq);
                // Trigger colliders of the body turn too; they are not in b.colliders.
                for (auto& sc : stepColliders_) {
                    if (sc.body == static_cast<int>(i) && sc.trigger) sc.box.RotateAbout(b.position, dq);
                }
            }
            b.contactVelocity = b.velocity;
        }
        rb.ClearAccumulators();
    }
}

// Moves the solid boxes with the body but leaves their aabb as it was, so the solvers work out
// fresh bounds from the box. Trigger boxes are not touched; WriteBack shifts them once by the
// whole way. moved tells SolveDynamicPairs which bodies to check against their obstacles again.
void PhysicsWorld::TranslateBody(StepBody& b, const Vector3& delta) {
    b.position += delta;
    b.moved = true;
    for (int ci : b.colliders) stepColliders_[static_cast<std::size_t>(ci)].box.Translate(delta);
}

void PhysicsWorld::Move(float dt) {
    // Static and kinematic solids: what dynamic bodies are pushed out of.
    scratchIndices_.clear();
    for (std::size_t i = 0; i < stepColliders_.size(); ++i) {
        const StepCollider& sc = stepColliders_[i];
        if (sc.trigger) continue;
        if (sc.body >= 0 && stepBodies_[static_cast<std::size_t>(sc.body)].dynamic) continue;
        scratchIndices_.push_back(static_cast<int>(i));
    }
    // Room for the dynamic pass to shift a body after the move without a new search.
    const float reach = settings_.contactOffset + settings_.maxDepenetrationVelocity * dt + 0.1f;
    for (std::size_t i = 0; i < stepBodyCount_; ++i) {
        StepBody& b = stepBodies_[i];
        if (!b.movable) continue;
        const Vector3 travel = b.velocity * dt;
        if (b.colliders.empty()) {
            b.position += travel;
            b.moved = travel.sqrMagnitude() > 0;
            continue;
        }
        // Bounds around the body's boxes at the start and at the end of the way, so an obstacle
        // anywhere between is caught.
        Bounds sweep = stepColliders_[static_cast<std::size_t>(b.colliders[0])].box.bounds();
        for (int ci : b.colliders) {
            Bounds now = stepColliders_[static_cast<std::size_t>(ci)].box.bounds();
            sweep.Encapsulate(now);
            now.center += travel;
            sweep.Encapsulate(now);
        }
        sweep.Expand(reach);
        for (int oi : scratchIndices_) {
            const StepCollider& o = stepColliders_[static_cast<std::size_t>(oi)];
            // The bounds from Prepare still hold for these obstacles, as static and kinematic
            // boxes are not moved by the passes in between.
            if (o.body == static_cast<int>(i) || !sweep.Intersects(o.aabb)) continue;
            bool meets = false;
            for (int ci : b.colliders) meets = meets || LayersMeet(stepColliders_[static_cast<std::size_t>(ci)], o);
            if (meets) b.obstacles.push_back(oi);
        }
        // Small enough sub-steps that the body's centre cannot cross a solid's middle.
        int steps = 1;
        const float length = travel.magnitude();
        // Each sub-step covers at most half of the thinnest half size: a way of 1 with minHalf
        // 0.25 takes 1 / 0.125 = 8. maxSubsteps caps the count, and the sub-steps then grow
        // longer.
        if (b.minHalf > 0 && length > 0.5f * b.minHalf) {
            steps = static_cast<int>(std::ceil(length / (0.5f * b.minHalf)));
            steps = std::clamp(steps, 1, std::max(1, settings_.maxSubsteps));
        }
        const float sub = dt / static_cast<float>(steps);
        for (int s = 0; s < steps; ++s) {
            // Read anew at each sub-step, because SolveStatic may just have stopped or turned the
            // velocity.
            const Vector3 delta = b.velocity * sub;
            if (delta.sqrMagnitude() > 0) TranslateBody(b, delta);
            if (!b.obstacles.empty()) SolveStatic(b, sub);
        }
    }
}

// Pushes one body out of its obstacles and takes away the speed into them, contact by contact;
// each contact sees the position and velocity the one before left. dt sets how far a push may go,
// so Move passes the sub-step and SolveDynamicPairs the full step.
void PhysicsWorld::SolveStatic(StepBody& b, float dt) {
    const float slop = settings_.penetrationSlop;
    const float maxShift = settings_.maxDepenetrationVelocity * dt;
    for (int ci : b.colliders) {
        StepCollider& mine = stepColliders_[static_cast<std::size_t>(ci)];
        for (int oi : b.obstacles) {
            const StepCollider& other = stepColliders_[static_cast<std::size_t>(oi)];
            if (!LayersMeet(mine, other) || !Intersects(mine.box.bounds(), other.aabb, 0)) continue;
            BoxContact ct;
            if (!OverlapBoxes(mine.box, other.box, 0.0f, &ct) || ct.depth <= 0) continue;
            const Vector3 n = -ct.normal;  // out of the obstacle, toward this body
            const Vector3 otherVelocity =
                other.body >= 0 ? stepBodies_[static_cast<std::size_t>(other.body)].contactVelocity : Vector3::zero();
            // A kinematic pusher may gain on the body by its own speed each step.
            const float reach = maxShift + std::max(0.0f, Vector3::Dot(otherVelocity, n)) * dt;
            // An overlap up to slop is left, so a resting body keeps touching. Depth 0.05 with
            // slop 0.01 asks for a push of 0.04, cut to reach and to the free axes.
            if (ct.depth > slop) TranslateBody(b, Mask(n * std::min(ct.depth - slop, reach), b.free));
            const Vector3 rel = b.velocity - otherVelocity;
            const float vn = Vector3::Dot(rel, n);
            if (vn >= 0) continue;
            // Slow contacts get no bounce, so a body resting on the ground does not keep hopping
            // under gravity.
            const float e = -vn > settings_.bounceThreshold
                                ? 0.5f * (mine.collider->bounciness() + other.collider->bounciness())
                                : 0.0f;
            // An approach of 4 with e 0.5 gives 6, which turns -4 into +2 along the normal.
            const float dvn = -vn * (1.0f + e);
            const Vector3 tangent = rel - n * vn;
            const float slide = tangent.magnitude();
            const float mu = 0.5f * (mine.collider->friction() + other.collider->friction());
            Vector3 dv = n * dvn;
            // Friction takes at most mu * dvn off the sliding speed and at most the slide itself,
            // so it can stop the body but not reverse it. Slide 3, mu 0.5 and dvn 4 leave 1.
            if (slide > 1e-6f) dv -= tangent * (std::min(slide, mu * dvn) / slide);
            b.velocity = Mask(b.velocity + dv, b.free);
        }
    }
}

void PhysicsWorld::SolveDynamicPairs(float dt) {
    // Only pairs with a side that can move do anything, so bodies held on every axis
    // (a wall's parts not yet let go) are only ever paired with moving ones: they
    // stand still meanwhile and are sorted once for the step.
    scratchIndices_.clear();
    scratchHeld_.clear();
    for (std::size_t i = 0; i < stepColliders_.size(); ++i) {
        StepCollider& sc = stepColliders_[i];
        if (sc.trigger || sc.body < 0) continue;
        const StepBody& b = stepBodies_[static_cast<std::size_t>(sc.body)];
        if (!b.dynamic) continue;
        if (b.movable) {
            scratchIndices_.push_back(static_cast<int>(i));
        } else {
            // A held body can still have turned in Integrate, so its bounds are taken anew, once,
            // as nothing moves it later in the step.
            sc.aabb = sc.box.bounds();
            scratchHeld_.push_back(static_cast<int>(i));
        }
    }
    if (scratchIndices_.size() + scratchHeld_.size() < 2) return;
    const float slop = settings_.penetrationSlop;
    const float maxShift = settings_.maxDepenetrationVelocity * dt;
    const Vector3 down = settings_.gravity.normalized();
    const int iterations = std::max(1, settings_.solverIterations);
    const int heldAxis = SortHeld();
    // How high a collider's body stands, measured against gravity. It reads the body's position,
    // not the box, so colliders of one body share one height.
    auto height = [&](int collider) {
        return -Vector3::Dot(stepBodies_[static_cast<std::size_t>(stepColliders_[static_cast<std::size_t>(collider)].body)].position, down);
    };
    const bool shockLast = iterations > 1 && down.sqrMagnitude() > 0;
    bool nearKnown = false;
    for (int iter = 0; iter < iterations; ++iter) {
        // The last pass works bottom-up and treats the lower body of a pair as fixed
        // ("shock propagation"): the approach speed a stack gathers under gravity is
        // removed at each level in one sweep instead of being shared down the stack,
        // so a heap of pieces really comes to rest.
        const bool shock = iter == iterations - 1 && shockLast;
        for (int i : scratchIndices_) {
            StepCollider& sc = stepColliders_[static_cast<std::size_t>(i)];
            sc.aabb = sc.box.bounds();
        }
        const bool anyAxis = FindSolverPairs(nearKnown, heldAxis);
        const bool mayRepeat = anyAxis && iter < iterations - 1;
        if (mayRepeat) KeepSolverState(scratchBefore_);
        if (shock) {
            // Lowest pair first, by the lower of its two bodies, so support is settled before what
            // rests on it. Equal heights fall back to the pair itself, which keeps the order
            // fixed.
            std::sort(scratchPairs_.begin(), scratchPairs_.end(), [&](const auto& x, const auto& y) {
                const float hx = std::min(height(x.first), height(x.second));
                const float hy = std::min(height(y.first), height(y.second));
                return hx != hy ? hx < hy : x < y;
            });
        } else {
            std::sort(scratchPairs_.begin(), scratchPairs_.end());
        }
        bool changed = false;
        // From here on, moved means pushed or given an impulse in this pass.
        for (std::size_t k = 0; k < stepBodyCount_; ++k) stepBodies_[k].moved = false;
        for (const auto& [ia, ib] : scratchPairs_) {
            StepCollider& ca = stepColliders_[static_cast<std::size_t>(ia)];
            StepCollider& cb = stepColliders_[static_cast<std::size_t>(ib)];
            if (ca.body == cb.body || !LayersMeet(ca, cb)) continue;
            StepBody& A = stepBodies_[static_cast<std::size_t>(ca.body)];
            StepBody& B = stepBodies_[static_cast<std::size_t>(cb.body)];
            if (!A.movable && !B.movable) continue;
            BoxContact ct;
            if (!OverlapBoxes(ca.box, cb.box, 0.0f, &ct) || ct.depth <= 0) continue;
            const Vector3 n = ct.normal;  // from A toward B
            // Parts of the normal along frozen axes are cut off. With n = (0.6, 0.8, 0) and y
            // frozen, (0.6, 0, 0) is left and the body counts with 0.36 of its inverse mass;
            // frozen along the whole normal it counts 0 and the other body takes all.
            const Vector3 nA = Mask(n, A.free), nB = Mask(n, B.free);
            float wA = A.movable ? A.invMass * nA.sqrMagnitude() : 0.0f;
            float wB = B.movable ? B.invMass * nB.sqrMagnitude() : 0.0f;
            // 0.5 is the cosine of 60 degrees: the normal must lie within that angle of the
            // vertical. A weight of 0 makes the lower body immovable for this contact.
            if (shock && std::fabs(Vector3::Dot(n, down)) > 0.5f) {
                // Only for contacts that hold something up; side contacts stay shared.
                if (height(ia) < height(ib)) wA = 0;
                else wB = 0;
            }
            const float w = wA + wB;
            // Neither side can give way along the normal; w divides below.
            if (w <= 0) continue;
            // An overlap below slop gives a negative push, which is skipped. Otherwise the lighter
            // side moves further: masses 1 and 3 have weights 1 and 1/3, so A takes 3/4 of the
            // push and B 1/4.
            const float push = std::min(ct.depth - slop, maxShift);
            if (push > 0) {
                if (wA > 0) TranslateBody(A, nA * (-push * wA / w));
                if (wB > 0) TranslateBody(B, nB * (push * wB / w));
                changed = true;
            }
            const Vector3 rel = B.velocity - A.velocity;
            const float vn = Vector3::Dot(rel, n);
            if (vn >= 0) continue;
            const float e = -vn > settings_.bounceThreshold
                                ? 0.5f * (ca.collider->bounciness() + cb.collider->bounciness())
                                : 0.0f;
            // The impulse that ends the approach and adds the bounce: vn -2, e 0 and weights 1 and
            // 1 give j = 1, which changes each speed by 1.
            const float j = -(1.0f + e) * vn / w;
            const Vector3 tangent = rel - n * vn;
            const float slide = tangent.magnitude();
            Vector3 impulse = n * j;
            if (slide > 1e-6f) {
                const float mu = 0.5f * (ca.collider->friction() + cb.collider->friction());
                // slide / w would stop the sliding outright; mu * j is the most friction can give
                // for this contact.
                impulse += tangent * (std::min(slide / w, mu * j) / slide);
            }
            // A side whose weight the shock pass set to 0 gets no impulse either, though its mass
            // is finite.
            const float invA = wA > 0 ? A.invMass : 0.0f, invB = wB > 0 ? B.invMass : 0.0f;
            if (invA > 0) {
                A.velocity = Mask(A.velocity - impulse * invA, A.free);
                A.moved = true;
            }
            if (invB > 0) {
                B.velocity = Mask(B.velocity + impulse * invB, B.free);
                B.moved = true;
            }
            changed = true;
        }
        // A body shoved by a neighbour may now sit in, or head into, the ground: push
        // it back out and stop it there.
        for (std::size_t k = 0; k < stepBodyCount_; ++k) {
            StepBody& b = stepBodies_[k];
            if (b.moved && !b.obstacles.empty()) SolveStatic(b, dt);
        }
        // No push and no impulse means no body moved, so a further pass would meet the same state.
        if (!changed) break;
        if (mayRepeat) {
            // A pass that left every body as it found it, to the bit (pushes too small to
            // move a coordinate), would be repeated to the bit by the passes of its kind
            // that follow: go straight to the last pass, or stop when it is of that kind.
            KeepSolverState(scratchAfter_);
            // Without a shock pass all passes are of one kind, so the loop ends. With it, 6
            // iterations and a repeat at iter 1 set iter to 4, and the loop's ++ leads to 5, the
            // shock pass.
            if (scratchAfter_ == scratchBefore_) {
                if (!shockLast) break;
                iter = std::max(iter, iterations - 2);
            }
        }
    }
}

// Held boxes stand still: while the same ones have the same bounds as at the last step,
// they sort as they did then (their indices may have moved, not their order).
int PhysicsWorld::SortHeld() {
    auto boundsOf = [this](int i) -> const Bounds& { return stepColliders_[static_cast<std::size_t>(i)].aabb; };
    // lastHeld_ was filled in index order, that is by serial, and scratchHeld_ arrives in that
    // order, so the two can be compared entry by entry.
    bool same = lastHeldAxis_ >= 0 && lastHeld_.size() == scratchHeld_.size();
    for (std::size_t k = 0; same && k < scratchHeld_.size(); ++k) {
        const StepCollider& sc = stepColliders_[static_cast<std::size_t>(scratchHeld_[k])];
        same = lastHeld_[k].first == sc.serial && std::memcmp(&lastHeld_[k].second, &sc.aabb, sizeof(Bounds)) == 0;
    }
    if (same) {
        scratchSweep_ = scratchHeld_;
        // lastHeldOrder_[k] is the place, within the index-ordered list, of the box that sorts
        // k-th. With an order of 2, 0, 1, held boxes 3, 6, 8 come out as 8, 3, 6.
        for (std::size_t k = 0; k < scratchHeld_.size(); ++k) scratchHeld_[k] = scratchSweep_[lastHeldOrder_[k]];
        return lastHeldAxis_;
    }
    lastHeld_.clear();
    for (int i : scratchHeld_) lastHeld_.emplace_back(stepColliders_[static_cast<std::size_t>(i)].serial, boundsOf(i));
    scratchSweep_ = scratchHeld_;  // in index order
    lastHeldAxis_ = SortByLowEnd(scratchHeld_, boundsOf);
    lastHeldOrder_.clear();
    for (int i : scratchHeld_) {
        // Places are stored rather than indices, because indices shift when other colliders come
        // or go.
        lastHeldOrder_.push_back(static_cast<std::size_t>(
            std::lower_bound(scratchSweep_.begin(), scratchSweep_.end(), i) - scratchSweep_.begin()));
    }
    return lastHeldAxis_;
}

// Keeps position, velocity and box centres of the movable bodies, which a solver pass can shift;
// it turns nothing. The centres are kept beside the position because a tiny shift can be lost to
// rounding in one and not in the other.
void PhysicsWorld::KeepSolverState(std::vector<Vector3>& out) const {
    out.clear();
    for (std::size_t k = 0; k < stepBodyCount_; ++k) {
        const StepBody& b = stepBodies_[k];
        if (!b.movable) continue;
        out.push_back(b.position);
        out.push_back(b.velocity);
        for (int ci : b.colliders) out.push_back(stepColliders_[static_cast<std::size_t>(ci)].box.center);
    }
}

// The pairs of this pass exactly as sweeping the movable boxes against each other and
// against the held ones would give them, in (lower, higher) order, and the movable boxes
// left in the order those sweeps leave them (the next pass sums their centres in it).
// Sweeping every pass costs most of the solver, so the pairs within reach are found once
// a step and only tested again while no box has strayed far from where they were found.
// Returns whether the pairs are the same whatever axis the movable boxes' sweep picks
// (they are, but for bounds that meet to the last bit).
bool PhysicsWorld::FindSolverPairs(bool& nearKnown, int heldAxis) {
    auto boundsOf = [this](int i) -> const Bounds& { return stepColliders_[static_cast<std::size_t>(i)].aabb; };
    scratchPairs_.clear();
    bool finite = true;
    for (int i : scratchIndices_) finite = finite && Finite(boundsOf(i).center) && Finite(boundsOf(i).extents);
    // With a NaN or an infinity the shortcut below proves nothing, so the sweeps are run in full.
    // Returning false keeps this pass from counting as a repeatable one.
    if (!finite) {
        auto keep = [this](int a, int b) { scratchPairs_.emplace_back(a, b); };
        SweepPairs(scratchIndices_, boundsOf, 0.0f, keep);
        SweepBetween(scratchIndices_, scratchHeld_, heldAxis, boundsOf, 0.0f, keep);
        std::sort(scratchPairs_.begin(), scratchPairs_.end());
        nearKnown = false;
        return false;
    }
    // Far more than a pass moves a box; the rounding of the tests is far less.
    constexpr float kReach = 0.1f, kStray = kReach / 4;
    // A pair not in scratchNear_ was more than 0.1 apart on some axis. Two boxes that have each
    // strayed at most 0.025 can close 0.05 of it, so such a pair still cannot meet. The solver
    // only shifts boxes, so comparing centres is enough.
    if (nearKnown) {
        for (int i : scratchIndices_) {
            const Vector3 d = boundsOf(i).center - scratchFoundAt_[static_cast<std::size_t>(i)];
            if (std::fabs(d.x) > kStray || std::fabs(d.y) > kStray || std::fabs(d.z) > kStray) nearKnown = false;
        }
    }
    if (!nearKnown) {
        scratchNear_.clear();
        // The sweeps sort a copy: SpreadAxis below sums in the order of scratchIndices_, which
        // must be the one the last pass left.
        scratchSweep_ = scratchIndices_;
        auto keep = [this](int a, int b) { scratchNear_.emplace_back(a, b); };
        SweepPairs(scratchSweep_, boundsOf, kReach, keep);
        SweepBetween(scratchSweep_, scratchHeld_, heldAxis, boundsOf, kReach, keep);
        std::sort(scratchNear_.begin(), scratchNear_.end());
        scratchFoundAt_.resize(stepColliders_.size());
        for (int i : scratchIndices_) scratchFoundAt_[static_cast<std::size_t>(i)] = boundsOf(i).center;
        nearKnown = true;
    }
    const bool sweepAmongMovable = scratchIndices_.size() >= 2;
    const int movableAxis = sweepAmongMovable ? SpreadAxis(scratchIndices_, boundsOf) : 0;
    auto movable = [this](int i) {
        const StepCollider& sc = stepColliders_[static_cast<std::size_t>(i)];
        return stepBodies_[static_cast<std::size_t>(sc.body)].movable;
    };
    bool anyAxis = true;
    for (const auto& [x, y] : scratchNear_) {
        const Bounds& a = boundsOf(x);
        const Bounds& b = boundsOf(y);
        if (!Intersects(a, b, 0.0f)) continue;
        // A sweep would meet two movable boxes along movableAxis, but a movable and a held one
        // along heldAxis, so each pair is judged by its own axis.
        if (movable(x) && movable(y)) {
            if (!SweepMeets(a, b, movableAxis, 0.0f)) continue;
            // Turns false when bounds touch so finely that another axis would have decided
            // otherwise; the pass is then not taken as repeatable.
            for (int axis = 0; axis < 3; ++axis) anyAxis = anyAxis && SweepMeets(a, b, axis, 0.0f);
        } else if (!SweepMeets(a, b, heldAxis, 0.0f)) {
            continue;
        }
        scratchPairs_.emplace_back(x, y);
    }
    // A full search sorts the movable boxes last along heldAxis when there are held ones, and
    // otherwise along the axis of their own sweep.
    if (!scratchHeld_.empty()) {
        ResortByLowEndOn(scratchIndices_, boundsOf, heldAxis);
    } else if (sweepAmongMovable) {
        ResortByLowEndOn(scratchIndices_, boundsOf, movableAxis);
    }
    return anyAxis;
}

void PhysicsWorld::WriteBack() {
    for (std::size_t i = 0; i < stepBodyCount_; ++i) {
        StepBody& b = stepBodies_[i];
        Rigidbody& rb = *b.rb;
        if (b.dynamic) {
            if (!Finite(b.position) || !Finite(b.rotation) || !Finite(b.velocity) || !Finite(b.angularVelocity)) {
                // Never let one bad body poison the scene: put it back and stop it.
                Console::Warning("Physics: body on '" + rb.gameObject()->name() + "' diverged; stopped");
                b.position = b.startPosition;
                b.rotation = b.startRotation;
                b.velocity = b.angularVelocity = Vector3::zero();
            }
            Transform* t = rb.transform();
            // A transform is written only when it changed, so a body at rest leaves its own
            // untouched.
            if (!(b.position == b.startPosition)) t->SetPosition(b.position);
            if (!(b.rotation == b.startRotation)) t->SetRotation(b.rotation);
            rb.velocity_ = b.velocity;
            rb.angularVelocity_ = b.angularVelocity;
        }
    }
    // Boxes of trigger colliders on moved bodies follow the body's translation.
    for (auto& sc : stepColliders_) {
        // Integrate already turned these boxes; the solvers moved solid ones only, so the
        // translation is still owed.
        if (sc.body >= 0 && sc.trigger) {
            const StepBody& b = stepBodies_[static_cast<std::size_t>(sc.body)];
            sc.box.Translate(b.position - b.startPosition);
        }
        // Detect sweeps over these bounds, and moving a box does not update them.
        sc.aabb = sc.box.bounds();
    }
}

// Finds the pairs that touch after the step and compares them with contacts_, the sorted list of
// the step before, to make exit and enter events. Unchanged boxes that touched spare the exact
// test, and when the sweep's conditions are also the same, pairs of unchanged colliders are not
// even searched for. Exits come first in events, enters after them.
void PhysicsWorld::Detect(std::vector<Event>& events) {
    struct Found {
        PairKey key;
        int ia, ib;
        BoxContact contact;
    };
    std::vector<Found> found;
    const std::size_t n = stepColliders_.size();
    scratchIndices_.clear();
    for (std::size_t i = 0; i < n; ++i) scratchIndices_.push_back(static_cast<int>(i));
    auto boundsOf = [this](int i) -> const Bounds& { return stepColliders_[static_cast<std::size_t>(i)].aabb; };
    auto isDynamic = [this](const StepCollider& c) {
        return c.body >= 0 && stepBodies_[static_cast<std::size_t>(c.body)].dynamic;
    };
    auto bodyOf = [this](const StepCollider& c) -> const Rigidbody* {
        return c.body >= 0 ? stepBodies_[static_cast<std::size_t>(c.body)].rb : nullptr;
    };
    // The sweep's axis decides, to the last bit of rounding, which bounds that barely
    // meet are paired; with the same axis, two colliders that are the same as at the
    // last step in every respect that pairs them pair as they did then.
    const int axis = n >= 2 ? SpreadAxis(scratchIndices_, boundsOf) : -1;
    const bool comparable = lastContactOffset_ == settings_.contactOffset;
    // Old pairs may be carried over only if the sweep would judge them as before: same offset,
    // same axis and same table of ignored layers.
    const bool incremental = comparable && axis >= 0 && axis == lastDetectAxis_ &&
                             std::memcmp(ignoredLayers_, lastIgnoredLayers_, sizeof ignoredLayers_) == 0;
    // A pair that touched at the end of the last step and whose two boxes have not
    // changed since touches still: only its key is needed (it continues, so no contact
    // point is worked out), and the exact box test is skipped. Both lists go by serial.
    scratchSame_.assign(n, 0);
    scratchKept_.assign(n, 0);
    scratchNowAt_.assign(lastColliders_.size(), -1);  // last step's index -> this step's
    if (comparable) {
        // Both lists are sorted by serial, so k only moves forward and one walk matches them. A
        // serial missing from either list is passed over.
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const StepCollider& sc = stepColliders_[i];
            while (k < lastColliders_.size() && lastColliders_[k].serial < sc.serial) ++k;
            if (k == lastColliders_.size() || lastColliders_[k].serial != sc.serial) continue;
            scratchNowAt_[k] = static_cast<int>(i);
            const LastCollider& last = lastColliders_[k];
            if (!SameBox(last.box, sc.box)) continue;
            // An equal box is enough to spare the exact test. To spare the pair search as well,
            // scratchKept_ also wants the same body, kind of body, layer and trigger flag.
            scratchSame_[i] = 1;
            scratchKept_[i] = incremental && last.body == bodyOf(sc) && last.dynamic == isDynamic(sc) &&
                              last.layer == sc.layer && last.trigger == sc.trigger;
        }
    }
    // contacts_ is in key order, so a binary search finds the pair. The trigger flag must agree
    // too, since triggers and solids touch by different rules.
    auto touchedBefore = [this](const PairKey& key) {
        auto it = std::lower_bound(contacts_.begin(), contacts_.end(), key, [](const PairKey& x, const PairKey& y) {
            return x.a != y.a ? x.a < y.a : x.b < y.b;
        });
        return it != contacts_.end() && it->a == key.a && it->b == key.b && it->trigger == key.trigger;
    };
    auto indexOf = [this](std::uint64_t serial) {
        auto it = std::lower_bound(stepColliders_.begin(), stepColliders_.end(), serial,
                                   [](const StepCollider& c, std::uint64_t s) { return c.serial < s; });
        return it != stepColliders_.end() && it->serial == serial ? static_cast<int>(it - stepColliders_.begin()) : -1;
    };
    auto test = [&](int ia, int ib) {
        const StepCollider& a = stepColliders_[static_cast<std::size_t>(ia)];
        const StepCollider& b = stepColliders_[static_cast<std::size_t>(ib)];
        // Colliders on one object or on one body do not report each other. Two solids need a
        // dynamic side; a trigger does not.
        if (a.gameObject == b.gameObject) return;
        if (a.body >= 0 && a.body == b.body) return;
        if (!LayersMeet(a, b)) return;
        const bool trigger = a.trigger || b.trigger;
        if (!trigger && !isDynamic(a) && !isDynamic(b)) return;
        // ia is the lower index and so the lower serial; the key of a pair thus comes out the same
        // way round at each step.
        const PairKey key{a.serial, b.serial, trigger};
        if (scratchSame_[static_cast<std::size_t>(ia)] && scratchSame_[static_cast<std::size_t>(ib)] &&
            touchedBefore(key)) {
            // The contact stays empty: a pair that continues makes no event, and nothing else
            // reads it.
            found.push_back({key, ia, ib, {}});
            return;
        }
        BoxContact ct;
        // Solids count as touching within contactOffset, even with a gap between them; triggers
        // need a real overlap.
        if (!OverlapBoxes(a.box, b.box, trigger ? 0.0f : settings_.contactOffset, &ct)) return;
        if (trigger && ct.depth <= 0) return;
        found.push_back({key, ia, ib, ct});
    };
    std::size_t inOrder = 0;  // found pairs already in key order
    if (!incremental) {
        SweepPairs(scratchIndices_, boundsOf, settings_.contactOffset, test);
    } else {
        // Pairs of two kept colliders are what they were: the touching ones continue.
        // Only pairs with a collider that changed are looked for and tested.
        const bool located = contactsAt_.size() == contacts_.size();
        for (std::size_t p = 0; p < contacts_.size(); ++p) {
            const PairKey& old = contacts_[p];
            const auto at = [&](std::uint64_t serial, int lastIndex) {
                // An index of the last step is turned into this step's through scratchNowAt_,
                // which holds -1 for a collider that is gone. Without a usable index the serial is
                // searched for.
                if (!located || lastIndex < 0 || static_cast<std::size_t>(lastIndex) >= scratchNowAt_.size()) {
                    return indexOf(serial);
                }
                return scratchNowAt_[static_cast<std::size_t>(lastIndex)];
            };
            const int ia = at(old.a, located ? contactsAt_[p].first : -1);
            const int ib = at(old.b, located ? contactsAt_[p].second : -1);
            // With a changed or missing collider the pair is not carried over; the sweeps below
            // find it again if it still touches.
            if (ia < 0 || ib < 0 || !scratchKept_[static_cast<std::size_t>(ia)] ||
                !scratchKept_[static_cast<std::size_t>(ib)]) {
                continue;
            }
            found.push_back({old, ia, ib, {}});
        }
        inOrder = found.size();
        scratchChanged_.clear();
        scratchUnchanged_.clear();
        for (int i : scratchIndices_) {
            (scratchKept_[static_cast<std::size_t>(i)] ? scratchUnchanged_ : scratchChanged_).push_back(i);
        }
        // SweepBetween expects its second list sorted along the axis. The two sweeps cover changed
        // against changed and changed against unchanged; two unchanged ones were settled above.
        SortByLowEndOn(scratchUnchanged_, boundsOf, axis);
        SweepPairsAlong(scratchChanged_, axis, boundsOf, settings_.contactOffset, test);
        SweepBetween(scratchChanged_, scratchUnchanged_, axis, boundsOf, settings_.contactOffset, test);
    }
    // Replaced only now, since the matching above needed last step's list.
    lastColliders_.clear();
    for (const StepCollider& sc : stepColliders_) {
        lastColliders_.push_back({sc.serial, sc.box, bodyOf(sc), sc.layer, sc.trigger, isDynamic(sc)});
    }
    lastContactOffset_ = settings_.contactOffset;
    lastDetectAxis_ = axis;
    std::memcpy(lastIgnoredLayers_, ignoredLayers_, sizeof ignoredLayers_);
    auto byKey = [](const Found& x, const Found& y) {
        return x.key.a != y.key.a ? x.key.a < y.key.a : x.key.b < y.key.b;
    };
    const auto newer = found.begin() + static_cast<std::ptrdiff_t>(inOrder);
    // The carried pairs kept the order of contacts_, so only the new finds are sorted and then
    // merged in. After a full sweep inOrder is 0 and the whole list is sorted.
    std::sort(newer, found.end(), byKey);
    std::inplace_merge(found.begin(), newer, found.end(), byKey);

    // Null for a collider that took no part in this step; its pairs then end without an event.
    auto live = [this](std::uint64_t serial) -> const StepCollider* {
        auto it = std::lower_bound(stepColliders_.begin(), stepColliders_.end(), serial,
                                   [](const StepCollider& c, std::uint64_t s) { return c.serial < s; });
        return it != stepColliders_.end() && it->serial == serial ? &*it : nullptr;
    };
    auto makeEvent = [](Event::Kind kind, const StepCollider& a, const StepCollider& b) {
        Event e{kind, a.collider, b.collider, a.serial, b.serial, a.collider->weak_from_this(),
                b.collider->weak_from_this(), {}, {}};
        return e;
    };
    auto before = [](const PairKey& x, const PairKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };

    std::vector<Event> enters;
    std::vector<PairKey> now;
    now.reserve(found.size());
    contactsAt_.clear();
    std::size_t p = 0;
    // A walk through two lists in key order. Old (1,2), (1,5) against new (1,5), (2,3): (1,2) has
    // ended, (1,5) goes on and (2,3) begins. Old pairs past the last new one are ended after the
    // loop.
    for (const Found& f : found) {
        // Pairs of the previous step that sort before this one have ended.
        while (p < contacts_.size() && before(contacts_[p], f.key)) {
            const PairKey& old = contacts_[p++];
            const StepCollider* a = live(old.a);
            const StepCollider* b = live(old.b);
            if (old.trigger && a && b) events.push_back(makeEvent(Event::TriggerExit, *a, *b));
        }
        bool continuing = false;
        if (p < contacts_.size() && !before(f.key, contacts_[p])) {
            const PairKey& old = contacts_[p++];
            continuing = old.trigger == f.key.trigger;
            // The pair still touches but a trigger flag changed. Leaving the trigger state sends
            // an exit before the new enter; leaving the solid state sends nothing, as there is no
            // event for it.
            if (!continuing && old.trigger) {
                events.push_back(makeEvent(Event::TriggerExit, stepColliders_[static_cast<std::size_t>(f.ia)],
                                           stepColliders_[static_cast<std::size_t>(f.ib)]));
            }
        }
        now.push_back(f.key);
        contactsAt_.emplace_back(f.ia, f.ib);
        if (continuing) continue;
        const StepCollider& a = stepColliders_[static_cast<std::size_t>(f.ia)];
        const StepCollider& b = stepColliders_[static_cast<std::size_t>(f.ib)];
        if (f.key.trigger) {
            enters.push_back(makeEvent(Event::TriggerEnter, a, b));
            continue;
        }
        Event e = makeEvent(Event::CollisionEnter, a, b);
        auto velocityOf = [this](const StepCollider& c) {
            return c.body >= 0 ? stepBodies_[static_cast<std::size_t>(c.body)].contactVelocity : Vector3::zero();
        };
        auto bodyOf = [this](const StepCollider& c) {
            return c.body >= 0 ? stepBodies_[static_cast<std::size_t>(c.body)].rb : nullptr;
        };
        // contactVelocity was set before the solvers took away the approach speed, so this is the
        // speed of the impact itself.
        const Vector3 va = velocityOf(a), vb = velocityOf(b);
        const Vector3 point = ContactPointOf(a.box, b.box, f.contact.normal);
        // A is told of B: B's velocity as seen from A, and a normal turned to point at A. forB
        // mirrors both. The depth is negated, so an overlap comes out negative.
        e.forA = {b.collider, b.gameObject, bodyOf(b), b.gameObject->transform(), vb - va,
                  {{point, -f.contact.normal, -f.contact.depth, a.collider, b.collider}}};
        e.forB = {a.collider, a.gameObject, bodyOf(a), a.gameObject->transform(), va - vb,
                  {{point, f.contact.normal, -f.contact.depth, b.collider, a.collider}}};
        enters.push_back(std::move(e));
    }
    while (p < contacts_.size()) {
        const PairKey& old = contacts_[p++];
        const StepCollider* a = live(old.a);
        const StepCollider* b = live(old.b);
        if (old.trigger && a && b) events.push_back(makeEvent(Event::TriggerExit, *a, *b));
    }
    contacts_ = std::move(now);
    for (Event& e : enters) events.push_back(std::move(e));
}

// The weak pointers are locked before a and b are followed. The serials catch a collider that was
// unregistered and registered again meanwhile: it has a new serial, so the old event no longer
// concerns it.
bool PhysicsWorld::StillValid(const Event& e) const {
    const auto a = e.aliveA.lock();
    const auto b = e.aliveB.lock();
    return a && b && e.a->serial_ == e.serialA && e.b->serial_ == e.serialB && IsLive(*e.a) && IsLive(*e.b);
}

void PhysicsWorld::DeliverSide(const Event& e, bool sideA) {
    Collider* self = sideA ? e.a : e.b;
    Collider* other = sideA ? e.b : e.a;
    GameObject* own = self->gameObject();
    Rigidbody* rb = self->attachedRigidbody();
    // The body may sit on another object than the collider; that object is then told too, after
    // the collider's own. When both are one object it is told once.
    GameObject* holder = rb != nullptr && rb->gameObject() != own ? rb->gameObject() : nullptr;
    // Keep the targets alive through their own callbacks.
    const std::shared_ptr<GameObject> keepOwn = own->weak_from_this().lock();
    const std::shared_ptr<GameObject> keepHolder = holder != nullptr ? holder->weak_from_this().lock() : nullptr;
    for (GameObject* target : {own, holder}) {
        if (target == nullptr) continue;
        const auto components = target->components();  // a callback may add or remove components
        for (const auto& c : components) {
            // Asked again before each component, since the callback before may have destroyed or
            // disabled either side. The return also drops the holder's callbacks.
            if (!StillValid(e) || target->IsPendingDestroy() || !target->activeInHierarchy()) return;
            if (c->gameObject() != target || !c->awoken()) continue;
            switch (e.kind) {
                case Event::TriggerEnter: c->OnTriggerEnter(other); break;
                case Event::TriggerExit: c->OnTriggerExit(other); break;
                case Event::CollisionEnter: c->OnCollisionEnter(sideA ? e.forA : e.forB); break;
            }
        }
    }
}

void PhysicsWorld::Deliver(const std::vector<Event>& events) {
    for (const Event& e : events) {
        if (!StillValid(e)) continue;
        DeliverSide(e, true);
        // Side A's callbacks may have destroyed either collider, in which case B hears nothing.
        if (!StillValid(e)) continue;
        DeliverSide(e, false);
    }
}

// ---- queries ----

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction query) const {
    // Turns away a direction far too short to be of unit length, such as zero, and a distance that
    // is negative or NaN.
    if (ray.direction.sqrMagnitude() < 0.5f || !(maxDistance >= 0)) return false;
    const bool triggers = HitsTriggers(query);
    bool any = false;
    float best = maxDistance;
    for (const auto& e : entries_) {
        const Collider& c = *e.collider;
        if (!IsLive(c) || (c.isTrigger() && !triggers)) continue;
        if ((mask & (1u << c.gameObject()->layer())) == 0) continue;
        float d;
        Vector3 n;
        // best starts at maxDistance and shrinks with each hit, so RayBox gets a tighter limit as
        // the loop goes on.
        if (!RayBox(ray, c.WorldBox(), best, &d, &n)) continue;
        if (any && d >= best) continue;  // ties keep the earlier registration
        any = true;
        best = d;
        // hit is written only from here on, so a miss leaves the caller's value as it was.
        hit.collider = e.collider;
        hit.gameObject = e.collider->gameObject();
        hit.rigidbody = e.collider->attachedRigidbody();
        hit.transform = hit.gameObject->transform();
        hit.point = ray.GetPoint(d);
        hit.normal = n;
        hit.distance = d;
    }
    return any;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance, LayerMask mask,
                                                 QueryTriggerInteraction query) const {
    std::vector<RaycastHit> hits;
    if (ray.direction.sqrMagnitude() < 0.5f || !(maxDistance >= 0)) return hits;
    const bool triggers = HitsTriggers(query);
    for (const auto& e : entries_) {
        Collider& c = *e.collider;
        if (!IsLive(c) || (c.isTrigger() && !triggers)) continue;
        if ((mask & (1u << c.gameObject()->layer())) == 0) continue;
        RaycastHit h;
        if (!RayBox(ray, c.WorldBox(), maxDistance, &h.distance, &h.normal)) continue;
        h.collider = &c;
        h.gameObject = c.gameObject();
        h.rigidbody = c.attachedRigidbody();
        h.transform = h.gameObject->transform();
        h.point = ray.GetPoint(h.distance);
        hits.push_back(h);
    }
    // Nearest first; the stable sort leaves equal distances in registration order, the same tie
    // rule as in Raycast.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& x, const RaycastHit& y) { return x.distance < y.distance; });
    return hits;
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                                const Quaternion& rotation, LayerMask mask,
                                                QueryTriggerInteraction query) const {
    std::vector<Collider*> out;
    const OrientedBox probe = OrientedBox::From(center, rotation, halfExtents);
    const bool triggers = HitsTriggers(query);
    for (const auto& e : entries_) {
        Collider& c = *e.collider;
        if (!IsLive(c) || (c.isTrigger() && !triggers)) continue;
        if ((mask & (1u << c.gameObject()->layer())) == 0) continue;
        // Only yes or no is needed, so no contact is asked for. Results come in registration
        // order.
        if (OverlapBoxes(probe, c.WorldBox(), 0.0f, nullptr)) out.push_back(&c);
    }
    return out;
}

// ---- facade ----

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction query) {
    return PhysicsWorld::Instance().Raycast(ray, hit, maxDistance, layerMask, query);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      LayerMask layerMask, QueryTriggerInteraction query) {
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask, query);
}

bool Physics::Raycast(const Ray& ray, float maxDistance, LayerMask layerMask, QueryTriggerInteraction query) {
    RaycastHit ignored;
    return Raycast(ray, ignored, maxDistance, layerMask, query);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction query) {
    RaycastHit ignored;
    return Raycast(Ray(origin, direction), ignored, maxDistance, layerMask, query);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, LayerMask layerMask,
                                            QueryTriggerInteraction query) {
    return PhysicsWorld::Instance().RaycastAll(ray, maxDistance, layerMask, query);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& rotation, LayerMask layerMask,
                                           QueryTriggerInteraction query) {
    return PhysicsWorld::Instance().OverlapBox(center, halfExtents, rotation, layerMask, query);
}

}  // namespace engine
