#pragma once

#include "engine/Math.h"
#include "engine/Ray.h"

namespace engine {

// An axis-aligned box in world space, the shape broad phases and bounds work with.
struct Bounds {
    Vector3 center;
    Vector3 extents;  // half sizes

    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    bool Intersects(const Bounds& o) const {
        return std::fabs(center.x - o.center.x) <= extents.x + o.extents.x &&
               std::fabs(center.y - o.center.y) <= extents.y + o.extents.y &&
               std::fabs(center.z - o.center.z) <= extents.z + o.extents.z;
    }
    bool Contains(const Vector3& p) const {
        return std::fabs(p.x - center.x) <= extents.x && std::fabs(p.y - center.y) <= extents.y &&
               std::fabs(p.z - center.z) <= extents.z;
    }
    static Bounds FromMinMax(const Vector3& lo, const Vector3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    void Encapsulate(const Bounds& o);
    void Expand(float amount) { extents += Vector3{amount, amount, amount}; }
};

// A box with its own axes, as a box collider appears in the world.
struct OrientedBox {
    Vector3 center;
    Vector3 axis[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};  // unit, orthogonal
    Vector3 half;  // half sizes along the axes, never negative

    static OrientedBox From(const Vector3& center, const Quaternion& rotation, const Vector3& half);
    Bounds bounds() const;
    // The point of the box farthest along a direction.
    Vector3 Support(const Vector3& direction) const;
    // True when the point is inside or within tolerance of the surface.
    bool Contains(const Vector3& p, float tolerance = 0.0f) const;
    void Translate(const Vector3& d) { center += d; }
    // Turns the box by q about a pivot (a rigid body's position).
    void RotateAbout(const Vector3& pivot, const Quaternion& q);
};

// How two boxes overlap: depth along the normal of least penetration; the normal
// points from the first box toward the second. With a margin the test also accepts
// boxes that are apart by up to the margin (depth is then negative).
struct BoxContact {
    float depth = 0;
    Vector3 normal;
};

// Separating-axis test over the 15 axes of two boxes. Face axes win over edge axes
// unless an edge axis is clearly shallower, so boxes resting face to face get a face
// normal instead of a grazing edge one.
bool OverlapBoxes(const OrientedBox& a, const OrientedBox& b, float margin, BoxContact* out);

// A representative contact point for two overlapping boxes (kept out of OverlapBoxes:
// only new collisions need one): the mean of the corners
// of either box that lie in the other, else the middle of the two deepest points.
Vector3 ContactPointOf(const OrientedBox& a, const OrientedBox& b, const Vector3& normalAToB);

// Distance along the ray to the box's surface and the outward normal there. A ray
// starting inside the box does not hit it, which is how ray casts treat colliders.
bool RayBox(const Ray& ray, const OrientedBox& box, float maxDistance, float* distance, Vector3* normal);

}  // namespace engine
