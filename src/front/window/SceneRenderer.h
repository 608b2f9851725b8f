#pragma once

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/Matrix4.h"
#include "engine/MeshRenderer.h"
#include "front/window/GlApi.h"
#include "front/window/GlProgram.h"

namespace engine {
class Transform;
}

namespace front::window {

// Local-to-world matrices of transforms for one frame, each computed once.
class WorldMatrices {
public:
    const engine::Matrix4& Of(const engine::Transform* transform);

private:
    std::unordered_map<const engine::Transform*, engine::Matrix4> cache_;
};

// Draws the scene's 3D content from its main camera: every enabled MeshRenderer of an
// active object as a lit shape of its colour (opaque ones first, then the see-through
// ones back to front), particles as small cubes, and optionally the colliders of
// objects that have no renderer. Needs a current OpenGL 3.3 context.
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws into the bound framebuffer's current viewport, whose aspect is the
    // logical screen's. Returns the camera's projection * view, or null when the scene
    // has no camera (then nothing is drawn).
    std::optional<engine::Matrix4> Draw(bool showColliders, WorldMatrices& world);

    int drawnShapes() const { return drawnShapes_; }

private:
    struct Mesh {
        GLuint vao = 0, vbo = 0;
        GLsizei count = 0;
    };
    struct Item;
    void DrawItem(const Item& item, const engine::Matrix4& viewProjection);

    GlProgram program_;
    std::array<Mesh, 3> meshes_{};  // by MeshRenderer::Shape
    GLint uMvp_, uNormal_, uColor_, uLightDir_, uLightColor_, uAmbientUp_, uAmbientDown_;
    int drawnShapes_ = 0;
};

}  // namespace front::window
