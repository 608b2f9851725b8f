/*
 * Value types for vectors, colours and rotations, with the arithmetic that combines them.
 * Quaternions compose right to left: a * b turns a vector by b first and then by a, which is how
 * Euler chains its three AngleAxis factors. Rotating a vector and Inverse rely on unit length;
 * Slerp and LookRotation normalise their results, and eulerAngles normalises its input. Equality
 * compares components exactly, with no tolerance.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

// World axes: x right, y up, z forward along the track. Rotations are left-handed
// (a positive angle about an axis turns clockwise when looking along it), and Euler
// angles in degrees apply z first, then x, then y, the usual order of game engines.

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const {
        const float m = magnitude();
        // A vector of length 1e-5 or less becomes exactly zero instead of being divided by almost
        // nothing, so a caller can test the result for zero, as LookRotation does.
        return m > 1e-5f ? *this / m : zero();
    }

    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        // A t outside [0, 1] sticks to the nearer end: from 0 to 10, t = 1.5 gives 10, not 15.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return a + (b - a) * t;
    }
    // Moves from current toward target by at most maxDelta, never overshooting.
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
        const Vector3 d = target - current;
        const float dist = d.magnitude();
        // Returning target itself makes arrival exact, so a later == holds: from x = 0 to 10 in
        // steps of 4 the results are 4, 8, 10. The zero test keeps a negative maxDelta from
        // dividing by a zero distance.
        if (dist <= maxDelta || dist == 0.0f) return target;
        return current + d / dist * maxDelta;
    }
};

constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    static constexpr Color Lerp(const Color& x, const Color& y, float t) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
};

namespace math {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
constexpr float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace math

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    // Hamilton product, so the order of the factors matters. Two unit factors give a unit result
    // only up to rounding; a long chain of products drifts and needs Normalized now and then.
    constexpr Quaternion operator*(const Quaternion& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vector3 operator*(const Vector3& v) const {
        // v' = q v q^-1, expanded.
        const Vector3 u{x, y, z};
        // For 90 degrees about y, u = (0, 0.7071, 0) and w = 0.7071. With v = (0, 0, 1), t is
        // (1.4142, 0, 0) and the sum below is (1, 0, 0): forward turns to right.
        const Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * w + Vector3::Cross(u, t);
    }
    constexpr bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    constexpr Quaternion Inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
    Quaternion Normalized() const {
        const float m = std::sqrt(x * x + y * y + z * z + w * w);
        // A length near zero holds no usable rotation, so the result falls back to identity rather
        // than dividing by it.
        return m > 1e-8f ? Quaternion{x / m, y / m, z / m, w / m} : identity();
    }

    static Quaternion AngleAxis(float degrees, const Vector3& axis) {
        // The axis may have any length but zero: a zero axis leaves (0, 0, 0, cos(half)), which in
        // general is not a unit quaternion.
        const Vector3 n = axis.normalized();
        // Half the angle, because q v q^-1 applies q on both sides and so turns v by twice the
        // angle stored in q.
        const float half = degrees * math::kDeg2Rad * 0.5f;
        const float s = std::sin(half);
        return {n.x * s, n.y * s, n.z * s, std::cos(half)};
    }
    static Quaternion Euler(float xDeg, float yDeg, float zDeg) {
        // eulerAngles takes this product apart again, so its formulas depend on this order of
        // factors and must change with it.
        return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) * AngleAxis(zDeg, Vector3::forward());
    }
    static Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }

    // Euler angles in degrees, each in [0, 360), inverse of Euler().
    Vector3 eulerAngles() const {
        const Quaternion q = Normalized();
        // Rounding can push the value slightly past 1, where asin returns NaN, hence the clamp.
        const float sinX = math::Clamp(2.0f * (q.w * q.x - q.y * q.z), -1.0f, 1.0f);
        float ex, ey, ez;
        // Reached within about 0.26 degrees of x = 90 or -90, where y and z turn about the same
        // line and only their combination is known. Euler(90, 30, 10) reads back as (90, 20, 0),
        // the same rotation.
        if (std::fabs(sinX) > 0.99999f) {
            // Gimbal lock: fold z into y.
            ex = std::copysign(90.0f, sinX);
            ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * math::kRad2Deg;
            ez = 0;
        } else {
            ex = std::asin(sinX) * math::kRad2Deg;
            ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * math::kRad2Deg;
            ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * math::kRad2Deg;
        }
        auto wrap = [](float a) {
            a = std::fmod(a, 360.0f);
            if (a < 0) a += 360.0f;
            // Brings -90 to 270. Values from 359.9999 up become 0, so rounding noise just below
            // zero does not show as a full turn.
            return a >= 359.9999f ? 0.0f : a;
        };
        return {wrap(ex), wrap(ey), wrap(ez)};
    }

    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float Angle(const Quaternion& a, const Quaternion& b) {
        // q and -q are the same rotation, so the sign of the dot product is dropped; the cap keeps
        // acos within its domain.
        const float d = std::min(std::fabs(Dot(a, b)), 1.0f);
        // Near 1, acos magnifies rounding errors, so angles below about 0.16 degrees count as 0. A
        // quarter turn against identity has d = 0.7071 and gives 90.
        return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * math::kRad2Deg;
    }

    // Spherical interpolation along the shorter arc; t is clamped to [0, 1].
    static Quaternion Slerp(const Quaternion& a, Quaternion b, float t) {
        t = math::Clamp01(t);
        float cosTheta = Dot(a, b);
        // Negating b keeps its rotation but picks the shorter way. From identity to 270 degrees
        // about y the dot product is -0.7071; after the flip b stands for -90 degrees, and halfway
        // is -45 rather than 135.
        if (cosTheta < 0) {
            b = {-b.x, -b.y, -b.z, -b.w};
            cosTheta = -cosTheta;
        }
        float wa, wb;
        // For nearly equal rotations sin(theta) approaches 0 and the weights approach 0 / 0, so
        // linear weights take over; the final Normalized restores the unit length they lose.
        if (cosTheta > 0.9995f) {
            wa = 1.0f - t;
            wb = t;
        } else {
            const float theta = std::acos(cosTheta);
            const float s = std::sin(theta);
            wa = std::sin((1.0f - t) * theta) / s;
            wb = std::sin(t * theta) / s;
        }
        return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
            .Normalized();
    }

    // Rotation that turns +z to forward with y as close to upwards as possible.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& upwards = Vector3::up());
};

}  // namespace engine
