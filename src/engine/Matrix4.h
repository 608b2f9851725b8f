#pragma once

#include "engine/Math.h"

namespace engine {

// A 4x4 matrix stored column-major (element at row r, column c is m[c * 4 + r]), so
// data() can go straight to glUniformMatrix4fv with transpose GL_FALSE. Points are
// columns multiplied on the right: world = M * local.
struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 identity() { return {}; }
    static Matrix4 Zero();
    static Matrix4 Translate(const Vector3& t);
    static Matrix4 Rotate(const Quaternion& q);
    static Matrix4 Scale(const Vector3& s);
    // Translation * Rotation * Scale: the local-to-world matrix of a transform.
    static Matrix4 TRS(const Vector3& t, const Quaternion& q, const Vector3& s);
    // OpenGL-style projection of a right-handed eye space looking down -z onto clip
    // space with depth in [-1, 1].
    static Matrix4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);

    float& operator()(int row, int col) { return m[col * 4 + row]; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    const float* data() const { return m; }

    Matrix4 operator*(const Matrix4& o) const;
    bool operator==(const Matrix4& o) const;

    // Full projective transform with the divide by w.
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine part only (no divide): cheaper for TRS and view matrices.
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    Vector3 MultiplyVector(const Vector3& v) const;

    Matrix4 Transpose() const;
    // General inverse; the zero matrix when singular.
    Matrix4 Inverse() const;
};

}  // namespace engine
