/*
 * Builds the rotation that faces a given direction: two cross products give an orthonormal basis,
 * and the basis matrix is then converted to a quaternion.
 */
#include "engine/Math.h"

namespace engine {

Quaternion Quaternion::LookRotation(const Vector3& forwardIn, const Vector3& upwards) {
    const Vector3 f = forwardIn.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::Cross(upwards, f);
    // With f straight up and upwards also up, the first cross product is zero; world right steps
    // in and r becomes (0, 0, 1).
    if (r.sqrMagnitude() < 1e-10f) r = Vector3::Cross(Vector3::right().x == f.x ? Vector3::forward() : Vector3::right(), f);
    r = r.normalized();
    const Vector3 u = Vector3::Cross(f, r);
    // Columns r, u, f form the rotation matrix; convert to a quaternion.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by four times a component that is large in its case, so s stays away
    // from zero. Facing -z gives trace -1 and takes the m11 branch: s = 4, q = (0, 1, 0, 0), a
    // half turn about y.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

}  // namespace engine
