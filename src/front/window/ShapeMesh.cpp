/*
 * Generates the vertices of the three unit shapes as plain triangle lists without an index buffer.
 * The builders compute corners and normals and pass them through Triangle, directly or by way of
 * Quad. Winding is settled there alone, so the builders need not care about corner order within a
 * triangle.
 */
#include "front/window/ShapeMesh.h"

#include <cmath>

namespace front::window {

namespace {

using engine::Vector3;

// Appends a triangle, swapping two corners when needed so that it faces `outward`.
void Triangle(std::vector<MeshVertex>& out, MeshVertex a, MeshVertex b, MeshVertex c, const Vector3& outward) {
    // A negative dot product means that the cross product points into the shape; swapping two
    // corners reverses it.
    if (Vector3::Dot(Vector3::Cross(b.position - a.position, c.position - a.position), outward) < 0) std::swap(b, c);
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// Splits along the a-c diagonal, so the corners must come in order around the edge; a crossed
// order would leave a gap and an overlap.
void Quad(std::vector<MeshVertex>& out, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
          const MeshVertex& d, const Vector3& outward) {
    Triangle(out, a, b, c, outward);
    Triangle(out, a, c, d, outward);
}

Vector3 OnCircle(float angle, float radius, float y) { return {radius * std::cos(angle), y, radius * std::sin(angle)}; }

}  // namespace

// Whatever is not a sphere or a cylinder becomes a box.
std::vector<MeshVertex> ShapeMesh::Build(engine::MeshRenderer::Shape shape) {
    switch (shape) {
        case engine::MeshRenderer::Shape::Sphere: return Sphere();
        case engine::MeshRenderer::Shape::Cylinder: return Cylinder();
        case engine::MeshRenderer::Shape::Box: break;
    }
    return Box();
}

std::vector<MeshVertex> ShapeMesh::Box() {
    std::vector<MeshVertex> out;
    // Six faces of two triangles with three corners each.
    out.reserve(36);
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            Vector3 n;
            (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
            // Two axes spanning the face.
            const Vector3 u = axis == 0 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
            // The face's own axis is left out: x faces span y and z, y faces x and z, z faces x
            // and y. Each face has its own corners because its normal is flat.
            const Vector3 v = axis == 2 ? Vector3{0, 1, 0} : Vector3{0, 0, 1};
            const Vector3 c = n * 0.5f;
            auto corner = [&](float su, float sv) { return MeshVertex{c + u * (0.5f * su) + v * (0.5f * sv), n}; };
            Quad(out, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), n);
        }
    }
    return out;
}

// On a sphere around the origin the normal is also the direction of the point, which gives smooth
// shading. The defaults make 24 * (12 * 2 - 2) = 528 triangles, as each pole row has one per slice
// instead of two.
std::vector<MeshVertex> ShapeMesh::Sphere(int slices, int stacks) {
    std::vector<MeshVertex> out;
    auto at = [&](int i, int j) {
        const float theta = engine::math::kPi * static_cast<float>(j) / static_cast<float>(stacks);  // from the top
        const float phi = 2 * engine::math::kPi * static_cast<float>(i) / static_cast<float>(slices);
        const Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        return MeshVertex{n * 0.5f, n};
    };
    for (int j = 0; j < stacks; ++j) {
        for (int i = 0; i < slices; ++i) {
            const MeshVertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const Vector3 outward = (a.normal + b.normal + c.normal + d.normal).normalized();
            if (j != 0) Triangle(out, a, b, c, outward);              // the top row's a-b edge is the pole
            if (j != stacks - 1) Triangle(out, a, c, d, outward);     // the bottom row's c-d edge is the pole
        }
    }
    return out;
}

// Rim points appear with a radial normal for the round side and with a vertical one for the caps,
// which keeps the rim a sharp edge. Each slice adds four triangles, 96 with the default of 24.
std::vector<MeshVertex> ShapeMesh::Cylinder(int slices) {
    std::vector<MeshVertex> out;
    const Vector3 up{0, 1, 0}, down{0, -1, 0};
    for (int i = 0; i < slices; ++i) {
        const float a0 = 2 * engine::math::kPi * static_cast<float>(i) / static_cast<float>(slices);
        const float a1 = 2 * engine::math::kPi * static_cast<float>(i + 1) / static_cast<float>(slices);
        const Vector3 n0 = OnCircle(a0, 1, 0), n1 = OnCircle(a1, 1, 0);
        Quad(out, {OnCircle(a0, 0.5f, -0.5f), n0}, {OnCircle(a1, 0.5f, -0.5f), n1}, {OnCircle(a1, 0.5f, 0.5f), n1},
             {OnCircle(a0, 0.5f, 0.5f), n0}, (n0 + n1).normalized());
        Triangle(out, {{0, 0.5f, 0}, up}, {OnCircle(a0, 0.5f, 0.5f), up}, {OnCircle(a1, 0.5f, 0.5f), up}, up);
        Triangle(out, {{0, -0.5f, 0}, down}, {OnCircle(a0, 0.5f, -0.5f), down}, {OnCircle(a1, 0.5f, -0.5f), down}, down);
    }
    return out;
}

}  // namespace front::window
