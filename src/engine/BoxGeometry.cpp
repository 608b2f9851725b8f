/*
 * Collision geometry for boxes: world-aligned bounds, and rotated boxes held as a centre, three
 * axes and half sizes. OverlapBoxes decides whether two boxes meet and gives a depth and a normal
 * from the first towards the second; ContactPointOf takes such a normal to place the contact, and
 * RayBox finds where a ray enters a box. The projections throughout assume axes of unit length at
 * right angles to each other and half sizes that are not negative.
 */
#include "engine/BoxGeometry.h"

#include <cmath>
#include <limits>

namespace engine {

namespace {
float Comp(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
}  // namespace

void Bounds::Encapsulate(const Bounds& o) {
    // All corners are copied out first, since the assignment below overwrites the bounds they come
    // from.
    const Vector3 lo = min(), hi = max(), olo = o.min(), ohi = o.max();
    *this = FromMinMax({std::min(lo.x, olo.x), std::min(lo.y, olo.y), std::min(lo.z, olo.z)},
                       {std::max(hi.x, ohi.x), std::max(hi.y, ohi.y), std::max(hi.z, ohi.z)});
}

OrientedBox OrientedBox::From(const Vector3& center, const Quaternion& rotation, const Vector3& half) {
    OrientedBox b;
    b.center = center;
    b.axis[0] = rotation * Vector3::right();
    b.axis[1] = rotation * Vector3::up();
    b.axis[2] = rotation * Vector3::forward();
    // A negative size, as from a mirrored scale, would turn the projections and containment tests
    // inside out.
    b.half = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
    return b;
}

// The extent along each world axis is the sum of what the three box axes contribute to it. A box
// with half sizes of 1 turned 45 degrees about y reaches 0.707 + 0.707 = 1.414 along x and still 1
// along y.
Bounds OrientedBox::bounds() const {
    const Vector3 e{std::fabs(axis[0].x) * half.x + std::fabs(axis[1].x) * half.y + std::fabs(axis[2].x) * half.z,
                    std::fabs(axis[0].y) * half.x + std::fabs(axis[1].y) * half.y + std::fabs(axis[2].y) * half.z,
                    std::fabs(axis[0].z) * half.x + std::fabs(axis[1].z) * half.y + std::fabs(axis[2].z) * half.z};
    return {center, e};
}

// The corner farthest along d, found by picking on each axis the side that faces d. When d is
// square to an axis the positive side wins, so the result is a corner even where a whole face is
// equally far.
Vector3 OrientedBox::Support(const Vector3& d) const {
    Vector3 p = center;
    for (int i = 0; i < 3; ++i) {
        const float s = Vector3::Dot(d, axis[i]) >= 0 ? 1.0f : -1.0f;
        p += axis[i] * (Comp(half, i) * s);
    }
    return p;
}

// Measures the offset from the centre along each box axis. The tolerance widens every side, so a
// point slightly outside still counts.
bool OrientedBox::Contains(const Vector3& p, float tolerance) const {
    const Vector3 d = p - center;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(Vector3::Dot(d, axis[i])) > Comp(half, i) + tolerance) return false;
    }
    return true;
}

void OrientedBox::RotateAbout(const Vector3& pivot, const Quaternion& q) {
    center = pivot + q * (center - pivot);
    // Normalising each time keeps rounding from stretching or shrinking the axes over many small
    // turns.
    for (Vector3& a : axis) a = (q * a).normalized();
}

namespace {
// Axes along the world's, maybe swapped or flipped: each exactly one world axis or its
// opposite, each a different one.
bool OnWorldAxes(const OrientedBox& box) {
    // One bit for each world axis already taken. The comparisons are exact on purpose: an axis
    // that is off by the last bit fails, and the boxes go through the general test.
    int seen = 0;
    for (const Vector3& axis : box.axis) {
        const float c[3] = {axis.x, axis.y, axis.z};
        int along = -1;
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(c[k]) == 0.0f) continue;
            if (std::fabs(c[k]) != 1.0f || along >= 0) return false;
            along = k;
        }
        // Refuses an axis with no direction and one that repeats a world axis already used.
        if (along < 0 || (seen & (1 << along)) != 0) return false;
        seen |= 1 << along;
    }
    return true;
}
bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// A separating-axis test over the three face axes of each box and the nine cross products of their
// edges. On each axis the depth is the sum of both half extents less the distance of the centres;
// one depth below -margin proves a gap and ends the test. Boxes of half size 1 whose centres are
// 1.5 apart along x get depth 0.5 and a normal along x from a to b. A gap within the margin counts
// as overlap with a negative depth; out may be null and is untouched on false.
bool OverlapBoxes(const OrientedBox& a, const OrientedBox& b, float margin, BoxContact* out) {
    // Face axes use exact projections so boxes whose faces just touch have depth 0;
    // near-parallel edge pairs are skipped below instead of padded.
    float R[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // R[i][j] is the part of b's axis j along a's axis i, so both face loops can project
            // from this table without new dot products on the axes.
            R[i][j] = Vector3::Dot(a.axis[i], b.axis[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }
    const Vector3 t = b.center - a.center;
    const float ta[3] = {Vector3::Dot(t, a.axis[0]), Vector3::Dot(t, a.axis[1]), Vector3::Dot(t, a.axis[2])};
    const float ha[3] = {a.half.x, a.half.y, a.half.z};
    const float hb[3] = {b.half.x, b.half.y, b.half.z};

    float faceDepth = std::numeric_limits<float>::max();
    Vector3 faceNormal;
    auto face = [&](const Vector3& axis, float dist, float ra, float rb) {
        const float depth = ra + rb - std::fabs(dist);
        if (depth < -margin) return false;
        // The strict comparison keeps the first axis on a tie, so a's faces win over b's.
        if (depth < faceDepth) {
            faceDepth = depth;
            faceNormal = dist >= 0 ? axis : -axis;
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        const float rb = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
        if (!face(a.axis[i], ta[i], ha[i], rb)) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
        // The centre offset along b's axis, rebuilt from its parts along a's axes.
        const float dist = ta[0] * R[0][j] + ta[1] * R[1][j] + ta[2] * R[2][j];
        if (!face(b.axis[j], dist, ra, hb[j])) return false;
    }
    // Two boxes on the world's axes (most of a level): each edge axis that is not skipped
    // is then one of the face axes, and its depth comes out the same to the bit, so the
    // edge axes neither separate the boxes nor give a shallower depth. Their depth could
    // only be taken over the faces' when the boxes are far apart within a wide margin.
    if (OnWorldAxes(a) && OnWorldAxes(b) && IsFinite(t) && IsFinite(a.half) && IsFinite(b.half) &&
        !(out != nullptr && faceDepth < faceDepth * 0.95f - 0.01f)) {
        if (out != nullptr) {
            out->depth = faceDepth;
            out->normal = faceNormal;
        }
        return true;
    }
    float edgeDepth = std::numeric_limits<float>::max();
    Vector3 edgeNormal;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            Vector3 L = Vector3::Cross(a.axis[i], b.axis[j]);
            const float len = L.magnitude();
            if (len < 1e-4f) continue;  // parallel edges: the face axes already cover them
            // Without unit length the depth would be scaled by len and could not be compared with
            // the face depths.
            L = L / len;
            float ra = 0, rb = 0;
            for (int k = 0; k < 3; ++k) {
                ra += ha[k] * std::fabs(Vector3::Dot(a.axis[k], L));
                rb += hb[k] * std::fabs(Vector3::Dot(b.axis[k], L));
            }
            const float dist = Vector3::Dot(t, L);
            const float depth = ra + rb - std::fabs(dist);
            if (depth < -margin) return false;
            if (depth < edgeDepth) {
                edgeDepth = depth;
                edgeNormal = dist >= 0 ? L : -L;
            }
        }
    }
    if (out != nullptr) {
        // An edge must be clearly shallower to replace a face: with a face depth of 0.2 it must be
        // below 0.18. This keeps nearly equal depths on the steadier face normal. When every edge
        // pair was skipped, edgeDepth is still the largest float and the face is used.
        const bool useEdge = edgeDepth < faceDepth * 0.95f - 0.01f;
        out->depth = useEdge ? edgeDepth : faceDepth;
        out->normal = useEdge ? edgeNormal : faceNormal;
    }
    return true;
}

// Averages the corners of each box that lie in the other. A small box resting in the middle of a
// large floor has its four lower corners counted, which gives the centre of its underside.
Vector3 ContactPointOf(const OrientedBox& a, const OrientedBox& b, const Vector3& n) {
    Vector3 sum;
    int count = 0;
    auto corners = [&](const OrientedBox& box, const OrientedBox& other) {
        // The three bits of c choose the side on each axis: c = 5 is plus, minus, plus.
        for (int c = 0; c < 8; ++c) {
            Vector3 p = box.center;
            p += box.axis[0] * ((c & 1) ? box.half.x : -box.half.x);
            p += box.axis[1] * ((c & 2) ? box.half.y : -box.half.y);
            p += box.axis[2] * ((c & 4) ? box.half.z : -box.half.z);
            // The tolerance lets corners that only touch the other box count.
            if (other.Contains(p, 0.02f)) {
                sum += p;
                ++count;
            }
        }
    };
    corners(b, a);
    corners(a, b);
    if (count > 0) return sum / static_cast<float>(count);
    // Boxes that cross edge to edge may have no corner inside each other; then the midpoint of
    // their facing extremes is used, which needs n to point from a to b.
    return (a.Support(n) + b.Support(-n)) * 0.5f;
}

// Clips the ray against the pair of faces on each box axis, keeping the latest entry and the
// earliest exit. From x = -5 along +x, a box at the origin with half size 1 is entered at 4 and
// left at 6, so the distance is 4 and the normal is -x. Distances are in lengths of ray.direction,
// and the outputs are written only on a hit.
bool RayBox(const Ray& ray, const OrientedBox& box, float maxDistance, float* distance, Vector3* normal) {
    const Vector3 d = ray.origin - box.center;
    float tMin = -std::numeric_limits<float>::max();
    float tMax = std::numeric_limits<float>::max();
    int enterAxis = -1;
    float enterSign = 0;
    for (int i = 0; i < 3; ++i) {
        const float o = Vector3::Dot(d, box.axis[i]);
        const float dir = Vector3::Dot(ray.direction, box.axis[i]);
        const float h = Comp(box.half, i);
        // A ray parallel to these faces either misses for good or stays between them, and dividing
        // by dir would be meaningless.
        if (std::fabs(dir) < 1e-9f) {
            if (std::fabs(o) > h) return false;
            continue;
        }
        float t1 = (-h - o) / dir;
        float t2 = (h - o) / dir;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tMin) {
            tMin = t1;
            enterAxis = i;
            // The ray enters through the face that looks against it, so the normal opposes dir.
            enterSign = dir > 0 ? -1.0f : 1.0f;
        }
        tMax = std::min(tMax, t2);
        // Entering one pair of faces after leaving another means the ray passes the box by.
        if (tMin > tMax) return false;
    }
    // No entry axis means a direction of practically zero length. A negative tMin means the ray
    // starts inside the box or the box lies behind it; neither is a hit.
    if (enterAxis < 0 || tMin < 0 || tMin > maxDistance) return false;
    *distance = tMin;
    *normal = box.axis[enterAxis] * enterSign;
    return true;
}

}  // namespace engine
