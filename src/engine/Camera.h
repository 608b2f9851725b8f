#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/Matrix4.h"
#include "engine/Object.h"
#include "engine/Ray.h"

namespace engine {

// What a camera's frame starts from: the scene's sky, or one plain colour.
enum class CameraClearFlags { Skybox, SolidColor };

// A perspective camera looking along its transform's forward (+z), with the transform's
// up as screen up. It fills the whole screen (see Screen); screen points are pixels
// from the bottom-left corner, viewport points run 0..1 the same way, and the third
// component of either is the depth along the camera's forward in world units.
//
// The matrices are for an OpenGL front end. Our world is left-handed (x right, y up,
// z forward); OpenGL's eye space is right-handed and looks down -z. The view matrix
// therefore flips z after the inverse camera pose: view = Scale(1, 1, -1) *
// inverse(TRS(position, rotation, 1)). projectionMatrix is the usual OpenGL perspective
// (clip depth -1..1). A world point drawn with projection * view * model lands on the
// pixel WorldToScreenPoint gives (window coordinates, bottom-left origin). The flip
// is a mirror of eye space only, so screen-space winding is what the left-handed
// world gives: meshes authored with clockwise front faces need glFrontFace(GL_CW).
class Camera final : public Component {
public:
    ~Camera() override;

    // The first enabled camera on an active object tagged "MainCamera" (by object
    // creation order), else the first enabled camera; null when there is none.
    static Camera* main();
    // Enabled cameras on active objects, in object creation order.
    static std::vector<Camera*> allCameras();

    float fieldOfView() const { return fieldOfView_; }  // vertical, degrees
    void SetFieldOfView(float degrees) { fieldOfView_ = math::Clamp(degrees, 1e-4f, 179.0f); }
    float nearClipPlane() const { return near_; }
    void SetNearClipPlane(float d) { near_ = d > 1e-5f ? d : 1e-5f; }
    float farClipPlane() const { return far_; }
    void SetFarClipPlane(float d) { far_ = d; }

    // The scene's sky by default; a solid colour clears every frame to backgroundColor.
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;  // width / height

    Ray ScreenPointToRay(const Vector3& screenPoint) const;  // z ignored
    Ray ScreenPointToRay(const Vector2& screenPoint) const { return ScreenPointToRay(Vector3{screenPoint.x, screenPoint.y, 0}); }
    Ray ViewportPointToRay(const Vector3& viewportPoint) const;
    // (x, y) in pixels and the depth along forward; points behind the camera get a
    // negative depth (and mirrored x, y).
    Vector3 WorldToScreenPoint(const Vector3& worldPoint) const;
    Vector3 ScreenToWorldPoint(const Vector3& screenPoint) const;
    Vector3 WorldToViewportPoint(const Vector3& worldPoint) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewportPoint) const;

    Matrix4 worldToCameraMatrix() const;  // the OpenGL view matrix
    Matrix4 projectionMatrix() const;

    void OnEnable() override;
    void OnDisable() override;
    // Fields: "fieldOfView" (alias "fovY"), "nearClipPlane", "farClipPlane",
    // "clearFlags" ("skybox" | "solidColor"), "backgroundColor".
    void Deserialize(SceneFields& fields) override;

private:
    float fieldOfView_ = 60.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
};

}  // namespace engine
