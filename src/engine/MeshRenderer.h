#pragma once

#include <map>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

// What the front end draws for an object: a shaded shape of one colour in the
// object's local frame (center and size before the transform), shown while the
// component is enabled and the object active.
class MeshRenderer : public Component {
public:
    enum class Shape { Box, Sphere, Cylinder };

    Shape shape = Shape::Box;
    Color color{1, 1, 1, 1};
    Vector3 center;
    Vector3 size = Vector3::one();

    // Texture offsets by property name ("_MainTex"), kept for scripts that scroll a
    // material; the box drawing may ignore them.
    void SetTextureOffset(const std::string& property, Vector2 offset) { offsets_[property] = offset; }
    Vector2 GetTextureOffset(const std::string& property) const;

    // "color", "center", "size", "shape": "box" | "sphere" | "cylinder"
    void Deserialize(SceneFields& fields) override;

private:
    std::map<std::string, Vector2> offsets_;
};

class Light : public Component {
public:
    enum class Type { Directional, Point };

    Type type = Type::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;  // point lights

    // "lightType": "directional" | "point", "color", "intensity", "range"
    void Deserialize(SceneFields& fields) override;
};

}  // namespace engine
