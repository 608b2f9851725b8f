/*
 * Draws a frame's 3D content by first collecting items and then issuing GL calls. Renderers,
 * optional colliders and particles all become an Item, sorted by alpha into an opaque and a
 * see-through list. Draw then sets the light uniforms and GL state and passes both lists to
 * DrawItem, which uses the meshes uploaded by the constructor. World matrices come from a cache
 * that the caller passes in.
 */
#include "front/window/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/ParticleSystem.h"
#include "engine/SceneManager.h"
#include "front/window/RenderStyle.h"
#include "front/window/ShapeMesh.h"

namespace front::window {

namespace {

using engine::Color;
using engine::Matrix4;
using engine::Vector3;

// The two attribute locations must match the indices that the constructor gives to
// glVertexAttribPointer.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uMvp;
uniform mat3 uNormal;
out vec3 vNormal;
void main() {
    vNormal = uNormal * aNormal;
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// The normal is normalised again because both uNormal and interpolation change its length. The
// ambient share follows its height: n.y = 1 gives uAmbientUp, -1 gives uAmbientDown, and 0 the
// middle, 0.45 for 0.55 and 0.35. uLightDir is used as it comes, so it has to have unit length.
constexpr const char* kFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColor;
uniform vec3 uLightDir;    // the way the light travels, world space
uniform vec3 uLightColor;  // colour times intensity
uniform float uAmbientUp;
uniform float uAmbientDown;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    float ambient = mix(uAmbientDown, uAmbientUp, n.y * 0.5 + 0.5);
    vec3 light = vec3(ambient) + uLightColor * max(dot(n, -uLightDir), 0.0);
    fragColor = vec4(uColor.rgb * light, uColor.a);
}
)";

}  // namespace

// Climbs to the root recursively and stores each ancestor on the way, so siblings reuse their
// parent's matrix. An entry is never refreshed: a transform that moves after its first lookup
// keeps the old matrix for the life of this object. The returned reference survives later
// insertions, as unordered_map does not move its elements.
const Matrix4& WorldMatrices::Of(const engine::Transform* t) {
    if (auto it = cache_.find(t); it != cache_.end()) return it->second;
    Matrix4 local = Matrix4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    Matrix4 m = t->parent() != nullptr ? Of(t->parent()) * local : local;
    return cache_.emplace(t, m).first->second;
}

struct SceneRenderer::Item {
    engine::MeshRenderer::Shape shape;
    Matrix4 model;
    Color color;
    float depth = 0;  // along the camera's forward, for sorting see-through items
};

// Uniform locations stay fixed once a program is linked, so they are looked up once here.
SceneRenderer::SceneRenderer() : program_(kVertex, kFragment, "scene") {
    uMvp_ = program_.Uniform("uMvp");
    uNormal_ = program_.Uniform("uNormal");
    uColor_ = program_.Uniform("uColor");
    uLightDir_ = program_.Uniform("uLightDir");
    uLightColor_ = program_.Uniform("uLightColor");
    uAmbientUp_ = program_.Uniform("uAmbientUp");
    uAmbientDown_ = program_.Uniform("uAmbientDown");
    // Relies on the Shape values being 0 to 2, the same indices DrawItem uses to pick a mesh.
    for (int s = 0; s < 3; ++s) {
        const std::vector<MeshVertex> vertices = ShapeMesh::Build(static_cast<engine::MeshRenderer::Shape>(s));
        Mesh& mesh = meshes_[static_cast<std::size_t>(s)];
        glGenVertexArrays(1, &mesh.vao);
        glGenBuffers(1, &mesh.vbo);
        glBindVertexArray(mesh.vao);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(),
                     GL_STATIC_DRAW);
        // The pointer call records the buffer bound at that moment in the bound vertex array, so
        // both must be bound first. Drawing later needs only the vertex array.
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
        mesh.count = static_cast<GLsizei>(vertices.size());
    }
    glBindVertexArray(0);
}

// The context that created these objects must still be current here.
SceneRenderer::~SceneRenderer() {
    for (Mesh& mesh : meshes_) {
        glDeleteBuffers(1, &mesh.vbo);
        glDeleteVertexArrays(1, &mesh.vao);
    }
}

void SceneRenderer::DrawItem(const Item& item, const Matrix4& viewProjection) {
    // The normal matrix undoes non-uniform scale; a flattened object has none and
    // nothing to show either.
    const Matrix4 inverse = item.model.Inverse();
    if (inverse == Matrix4::Zero()) return;
    // With the inverse transpose a normal stays perpendicular to its surface: a stretch by 2 along
    // x scales the normal's x by 0.5.
    const Matrix4 normal4 = inverse.Transpose();
    float normal[9];
    for (int c = 0; c < 3; ++c) {
        // Written column by column, the order glUniformMatrix3fv reads when its transpose flag is
        // GL_FALSE.
        for (int r = 0; r < 3; ++r) normal[c * 3 + r] = normal4(r, c);
    }
    const Matrix4 mvp = viewProjection * item.model;
    glUniformMatrix4fv(uMvp_, 1, GL_FALSE, mvp.data());
    glUniformMatrix3fv(uNormal_, 1, GL_FALSE, normal);
    glUniform4f(uColor_, item.color.r, item.color.g, item.color.b, item.color.a);
    const Mesh& mesh = meshes_[static_cast<std::size_t>(item.shape)];
    glBindVertexArray(mesh.vao);
    glDrawArrays(GL_TRIANGLES, 0, mesh.count);
    ++drawnShapes_;
}

// Without a camera the shape count is still reset to 0. Nothing is cleared here, so the depth
// buffer must be ready before the call.
std::optional<Matrix4> SceneRenderer::Draw(bool showColliders, WorldMatrices& world) {
    drawnShapes_ = 0;
    engine::Camera* camera = engine::Camera::main();
    if (camera == nullptr) return std::nullopt;
    const Matrix4 viewProjection = camera->projectionMatrix() * camera->worldToCameraMatrix();
    const Vector3 eye = camera->transform()->position();
    const Vector3 forward = camera->transform()->forward();

    auto& scenes = engine::SceneManager::Instance();
    std::vector<Item> opaque, seeThrough;
    // Sorts an item into its list by alpha: zero or less is dropped, below 0.999 is blended, the
    // rest is opaque. The depth is that of the item's origin, not of its nearest face.
    auto add = [&](engine::MeshRenderer::Shape shape, const Matrix4& model, Color color) {
        if (color.a <= 0.0f) return;
        Item item{shape, model, color, Vector3::Dot(model.MultiplyPoint3x4(Vector3::zero()) - eye, forward)};
        (color.a < 0.999f ? seeThrough : opaque).push_back(item);
    };
    for (engine::GameObject* go : scenes.AllObjects()) {
        if (!go->activeInHierarchy() || go->IsPendingDestroy()) continue;
        bool hasRenderer = false;
        for (engine::MeshRenderer* r : go->GetComponents<engine::MeshRenderer>()) {
            // Set before the enabled check, so an object whose renderer is merely switched off
            // does not show its colliders.
            hasRenderer = true;
            if (!r->enabled()) continue;
            // Read from the right: the unit mesh is stretched, then moved by center, then placed
            // by the transform. The offset is therefore not multiplied by the size.
            add(r->shape, world.Of(go->transform()) * Matrix4::Translate(r->center) * Matrix4::Scale(r->size), r->color);
        }
        if (showColliders && !hasRenderer) {
            for (engine::BoxCollider* c : go->GetComponents<engine::BoxCollider>()) {
                if (!c->enabled()) continue;
                const engine::OrientedBox box = c->WorldBox();
                const float halves[3] = {box.half.x, box.half.y, box.half.z};
                Matrix4 m;
                for (int a = 0; a < 3; ++a) {
                    // Each matrix column is where one unit edge of the mesh ends up. The mesh
                    // reaches only 0.5 from its middle, so a half extent of 1.5 needs a column of
                    // 3 axis lengths.
                    const Vector3 edge = box.axis[a] * (2.0f * halves[a]);
                    m(0, a) = edge.x;
                    m(1, a) = edge.y;
                    m(2, a) = edge.z;
                }
                m(0, 3) = box.center.x;
                m(1, 3) = box.center.y;
                m(2, 3) = box.center.z;
                add(engine::MeshRenderer::Shape::Box, m,
                    c->isTrigger() ? Color{1.0f, 0.85f, 0.2f, 0.25f} : Color{0.9f, 0.3f, 0.9f, 0.3f});
            }
        }
    }
    // Particles have no positions in the engine: a deterministic cloud around the
    // emitter, moving outward with the system's time, shows where they are and how many.
    for (engine::ParticleSystem* ps : scenes.FindObjectsOfType<engine::ParticleSystem>()) {
        const int count = std::min(ps->particleCount(), 64);
        if (count == 0) continue;
        const Vector3 origin = world.Of(ps->transform()).MultiplyPoint3x4(Vector3::zero());
        // The lower limit keeps the divisor of fmod below above zero.
        const float life = std::max(ps->main.startLifetime.Evaluate(), 0.05f);
        const float speed = ps->main.startSpeed.Evaluate();
        const float size = std::max(ps->main.startSize.Evaluate() * 0.25f, 0.02f);
        for (int i = 0; i < count; ++i) {
            // Spreads the directions evenly over a sphere: each one turns by the golden angle
            // while its height falls in equal steps. A count of 4 gives the heights 0.75, 0.25,
            // -0.25 and -0.75.
            const float golden = 2.39996323f * static_cast<float>(i);
            const float up = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
            const float ring = std::sqrt(std::max(0.0f, 1.0f - up * up));
            const Vector3 dir{ring * std::cos(golden), up, ring * std::sin(golden)};
            // Each particle starts at its own phase and returns to the emitter when its life is
            // over. With a life of 2, particle 1 has age 1.236 at time 0 and 0.236 at time 1.
            const float age = std::fmod(ps->time() + life * std::fmod(0.618034f * static_cast<float>(i), 1.0f), life);
            add(engine::MeshRenderer::Shape::Box,
                Matrix4::Translate(origin + dir * (speed * age)) * Matrix4::Scale({size, size, size}), ps->main.startColor);
        }
    }

    // glUniform* writes to the program in use, so this has to precede the uniforms here and in
    // DrawItem.
    program_.Use();
    const engine::Light* light = nullptr;
    // The first directional light found wins; other lights have no effect.
    for (engine::Light* l : scenes.FindObjectsOfType<engine::Light>()) {
        if (l->type == engine::Light::Type::Directional) {
            light = l;
            break;
        }
    }
    // The scene's sun sets the direction and tint; its full strength is what the default
    // light gives, so the ambient share stays the same.
    Vector3 lightDir = engine::Quaternion::Euler(RenderStyle::kDefaultLightEuler) * Vector3::forward();
    Color lightColor{RenderStyle::kDefaultDiffuse, RenderStyle::kDefaultDiffuse, RenderStyle::kDefaultDiffuse, 1};
    if (light != nullptr) {
        lightDir = light->transform()->forward();
        const float k = light->intensity * RenderStyle::kDefaultDiffuse;
        lightColor = {light->color.r * k, light->color.g * k, light->color.b * k, 1};
    }
    glUniform3f(uLightDir_, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(uLightColor_, lightColor.r, lightColor.g, lightColor.b);
    glUniform1f(uAmbientUp_, RenderStyle::kAmbientUp);
    glUniform1f(uAmbientDown_, RenderStyle::kAmbientDown);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // see ShapeMesh: outward faces are clockwise on screen
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (const Item& item : opaque) DrawItem(item, viewProjection);

    // Farthest first, since blending depends on what is already drawn. The stable sort keeps items
    // of equal depth in collection order, so they do not flicker between frames.
    std::stable_sort(seeThrough.begin(), seeThrough.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's coverage does not drop: 0.5 over an opaque
    // pixel stays 1, where GL_SRC_ALPHA would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // See-through items are still hidden by opaque ones but do not hide each other.
    glDepthMask(GL_FALSE);
    for (const Item& item : seeThrough) DrawItem(item, viewProjection);
    // Must be on again, because glClear leaves the depth buffer alone while depth writes are off.
    // Depth testing and blending stay enabled on return.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    return viewProjection;
}

}  // namespace front::window
