/*
 * Loads renderer and light settings from scene fields into public members. Shape and light type
 * arrive as text and are matched exactly, case included; an unknown word goes to Fail and leaves
 * the member as it was.
 */
#include "engine/MeshRenderer.h"

#include "engine/SceneFields.h"

namespace engine {

Vector2 MeshRenderer::GetTextureOffset(const std::string& property) const {
    // Uses find because operator[] would insert an entry, which a const method cannot do; a
    // property without an offset gives (0, 0).
    auto it = offsets_.find(property);
    return it == offsets_.end() ? Vector2{} : it->second;
}

void MeshRenderer::Deserialize(SceneFields& fields) {
    fields.Read("color", color);
    fields.Read("center", center);
    fields.Read("size", size);
    if (fields.Has("shape")) {
        std::string s;
        fields.Read("shape", s);
        if (s == "box") shape = Shape::Box;
        else if (s == "sphere") shape = Shape::Sphere;
        else if (s == "cylinder") shape = Shape::Cylinder;
        else fields.Fail("shape", "expected \"box\", \"sphere\" or \"cylinder\"");
    }
}

void Light::Deserialize(SceneFields& fields) {
    // The type is optional: without the field the light keeps its current one.
    if (fields.Has("lightType")) {
        std::string t;
        fields.Read("lightType", t);
        if (t == "directional") type = Type::Directional;
        else if (t == "point") type = Type::Point;
        else fields.Fail("lightType", "expected \"directional\" or \"point\"");
    }
    fields.Read("color", color);
    fields.Read("intensity", intensity);
    fields.Read("range", range);
}

}  // namespace engine
