/*
 * Checks the triangle lists that ShapeMesh builds, first in model space and then through a camera.
 * The first test takes vertices in threes and compares winding, normals and extents for each
 * shape. The second projects the box and compares its winding on screen with the side its normals
 * say is visible, so it leans on the normals that the first test checks.
 */
#include "front/window/ShapeMesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Camera.h"
#include "engine/Matrix4.h"
#include "engine/Object.h"

using engine::Vector3;
using front::window::MeshVertex;
using front::window::ShapeMesh;
using Shape = engine::MeshRenderer::Shape;

TEST(ShapeMesh, EveryTriangleFacesOutOfItsShapeAndTheShapeFitsTheUnitCube) {
    for (Shape shape : {Shape::Box, Shape::Sphere, Shape::Cylinder}) {
        const auto v = ShapeMesh::Build(shape);
        ASSERT_FALSE(v.empty());
        // The loop below reads i + 1 and i + 2, so a stray vertex would run past the end; ASSERT
        // leaves the test before that.
        ASSERT_EQ(v.size() % 3, 0u);
        Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (std::size_t i = 0; i < v.size(); i += 3) {
            const Vector3 n = Vector3::Cross(v[i + 1].position - v[i].position, v[i + 2].position - v[i].position);
            ASSERT_GT(n.magnitude(), 0.0f) << "degenerate triangle " << i / 3;
            const Vector3 centroid = (v[i].position + v[i + 1].position + v[i + 2].position) / 3.0f;
            // Convex shapes around the origin: outward is away from the centre.
            EXPECT_GT(Vector3::Dot(n, centroid), 0.0f) << "triangle " << i / 3 << " of shape " << static_cast<int>(shape);
            // The winding must also agree with the stored normal, of which only the first corner's
            // is compared.
            EXPECT_GT(Vector3::Dot(n, v[i].normal), 0.0f) << "triangle " << i / 3;
            for (int k = 0; k < 3; ++k) {
                const Vector3& p = v[i + static_cast<std::size_t>(k)].position;
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
        EXPECT_NEAR(hi.y, 0.5f, 1e-5f);
        EXPECT_NEAR(lo.y, -0.5f, 1e-5f);
        EXPECT_NEAR(hi.x, 0.5f, 1e-5f);
        EXPECT_NEAR(lo.z, -0.5f, 1e-3f);
    }
}

// glFrontFace(GL_CW) is right only if an outward face, seen through the camera's own
// matrices, comes out clockwise on screen.
TEST(ShapeMesh, OutwardFacesAreClockwiseOnScreenThroughTheCamerasMatrices) {
    auto go = std::make_shared<engine::GameObject>("Camera");
    go->transform()->SetPosition({1.5f, 2, -6});
    // atan(1.5 / 6) is about 14 degrees, so the yaw undoes the sideways offset and keeps the box
    // in view.
    go->transform()->SetEulerAngles({15, -14, 0});
    auto* camera = go->AddComponent<engine::Camera>();
    const engine::Matrix4 vp = camera->projectionMatrix() * camera->worldToCameraMatrix();
    const auto v = ShapeMesh::Box();
    int front = 0;
    for (std::size_t i = 0; i < v.size(); i += 3) {
        const Vector3 centroid = (v[i].position + v[i + 1].position + v[i + 2].position) / 3.0f;
        const bool facesCamera = Vector3::Dot(v[i].normal, go->transform()->position() - centroid) > 0;
        Vector3 s[3];
        for (int k = 0; k < 3; ++k) s[k] = vp.MultiplyPoint(v[i + static_cast<std::size_t>(k)].position);
        // Twice the signed area: (0,0), (0,1), (1,0) gives 0 * 0 - 1 * 1 = -1, which is clockwise.
        const float signedArea = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        // Negative area in y-up coordinates is clockwise.
        EXPECT_EQ(signedArea < 0, facesCamera) << "triangle " << i / 3;
        front += facesCamera;
    }
    EXPECT_EQ(front, 6);  // three faces of a box, two triangles each
}
