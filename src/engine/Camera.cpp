/*
 * Keeps a list of enabled cameras and converts points between world, viewport and screen space.
 * OnEnable adds a camera to the shared list, while OnDisable and the destructor take it out.
 * allCameras filters and sorts that list, and main picks from the result. The screen conversions
 * scale by the pixel size and go through the viewport ones, which hold the actual perspective
 * maths. Deserialize checks the lens values before storing them, and the matrices are built afresh
 * from the transform and lens on each call.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneFields.h"
#include "engine/Screen.h"

namespace engine {

namespace {
// Raw pointers the list does not own, so a camera has to be forgotten before its memory goes away.
std::vector<Camera*>& Registered() {
    static std::vector<Camera*> cameras;
    return cameras;
}

void Forget(Camera* c) {
    auto& list = Registered();
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

// Checked on each query, since being listed is not enough: the object may already be marked for
// destruction.
bool Usable(const Camera* c) {
    const GameObject* go = c->gameObject();
    return go != nullptr && !go->IsPendingDestroy() && !go->IsDestroyed() && c->isActiveAndEnabled();
}

// A depth of exactly zero would divide by zero; keep its sign and make it tiny.
float SafeDepth(float z) { return std::fabs(z) < 1e-7f ? (z < 0 ? -1e-7f : 1e-7f) : z; }
}  // namespace

// Harmless when OnDisable has already removed the camera: erasing an absent pointer changes
// nothing.
Camera::~Camera() { Forget(this); }

void Camera::OnEnable() {
    auto& list = Registered();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::OnDisable() { Forget(this); }

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Registered()) {
        if (Usable(c)) out.push_back(c);
    }
    // The list is in order of enabling, which changes when a camera is toggled, so it is sorted by
    // object creation. The stable sort keeps cameras that share an object in their listed order.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        return a->gameObject()->creationIndex() < b->gameObject()->creationIndex();
    });
    return out;
}

Camera* Camera::main() {
    const auto cameras = allCameras();
    for (Camera* c : cameras) {
        if (c->CompareTag("MainCamera")) return c;
    }
    return cameras.empty() ? nullptr : cameras.front();
}

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }
float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Transform* t = transform();
    // Undoing position and then rotation gives camera space, where z is the depth along forward.
    const Vector3 local = t->rotation().Inverse() * (world - t->position());
    const float depth = SafeDepth(local.z);
    // Half the view height at depth 1. With a 60 degree field of view it is about 0.577, so a
    // point 5.77 up at depth 10 gives y = 1 and lands on viewport 1.0, the top edge.
    const float tanHalf = std::tan(fieldOfView_ * math::kDeg2Rad * 0.5f);
    const float x = local.x / (depth * tanHalf * aspect());
    const float y = local.y / (depth * tanHalf);
    // Returns the true depth, not the adjusted divisor, so ViewportToWorldPoint can reverse the
    // result.
    return {x * 0.5f + 0.5f, y * 0.5f + 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    const Transform* t = transform();
    const float tanHalf = std::tan(fieldOfView_ * math::kDeg2Rad * 0.5f);
    const float depth = v.z;
    // The inverse of WorldToViewportPoint: 0..1 becomes -1..1, then grows with depth. At depth 0
    // every viewport point collapses onto the camera's position.
    const Vector3 local{(v.x * 2.0f - 1.0f) * depth * tanHalf * aspect(), (v.y * 2.0f - 1.0f) * depth * tanHalf, depth};
    return t->position() + t->rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const {
    return ViewportToWorldPoint(
        {s.x / static_cast<float>(pixelWidth()), s.y / static_cast<float>(pixelHeight()), s.z});
}

Ray Camera::ViewportPointToRay(const Vector3& v) const {
    // Rays start on the near plane, so nothing between the eye and it is hit.
    const Vector3 onNear = ViewportToWorldPoint({v.x, v.y, near_});
    // The direction runs from the eye through the near-plane point, which needs near_ above zero
    // to be non-zero.
    return Ray(onNear, onNear - transform()->position());
}

Ray Camera::ScreenPointToRay(const Vector3& s) const {
    return ViewportPointToRay({s.x / static_cast<float>(pixelWidth()), s.y / static_cast<float>(pixelHeight()), 0});
}

Matrix4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    const Quaternion q = t->rotation();
    const Vector3 p = t->position();
    const Vector3 r = q * Vector3::right(), u = q * Vector3::up(), f = q * Vector3::forward();
    Matrix4 m;
    // Forward is negated to flip z for OpenGL. An unrotated camera at (0, 0, -10) gets -10 in the
    // last column of row 2, so the world origin lands at eye z -10, in front of the viewer.
    const Vector3 rows[3] = {r, u, -f};
    for (int i = 0; i < 3; ++i) {
        m(i, 0) = rows[i].x;
        m(i, 1) = rows[i].y;
        m(i, 2) = rows[i].z;
        m(i, 3) = -Vector3::Dot(rows[i], p);
    }
    return m;
}

Matrix4 Camera::projectionMatrix() const { return Matrix4::Perspective(fieldOfView_, aspect(), near_, far_); }

void Camera::Deserialize(SceneFields& fields) {
    // Read into locals so that a rejected value leaves the current lens untouched. "fieldOfView"
    // is read after its alias and so wins when both are present.
    float fov = fieldOfView_, nearPlane = near_, farPlane = far_;
    fields.Read("fovY", fov);
    fields.Read("fieldOfView", fov);
    fields.Read("nearClipPlane", nearPlane);
    fields.Read("farClipPlane", farPlane);
    // Written as a negated range test so that NaN is rejected too.
    if (!(fov > 0 && fov < 180)) {
        return fields.Fail(fields.Has("fieldOfView") ? "fieldOfView" : "fovY", "expected degrees between 0 and 180");
    }
    if (!(nearPlane > 0)) return fields.Fail("nearClipPlane", "expected a distance above 0");
    if (!(farPlane > nearPlane)) return fields.Fail("farClipPlane", "expected a distance beyond the near plane");
    if (fields.Has("clearFlags")) {
        std::string flags;
        fields.Read("clearFlags", flags);
        if (flags == "skybox") clearFlags = CameraClearFlags::Skybox;
        else if (flags == "solidColor") clearFlags = CameraClearFlags::SolidColor;
        else return fields.Fail("clearFlags", "expected \"skybox\" or \"solidColor\"");
    }
    fields.Read("backgroundColor", backgroundColor);
    fieldOfView_ = fov;
    near_ = nearPlane;
    far_ = farPlane;
}

}  // namespace engine
