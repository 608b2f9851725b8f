#pragma once

#include <map>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

// The colours a sky shader reads, by property name ("_Color1", "_Color2"): what a
// front end paints behind the scene, and what scripts blend between zones.
class SkyMaterial {
public:
    bool HasColor(const std::string& property) const { return colors_.count(property) != 0; }
    // An unset property reads white, as an untouched shader colour does.
    Color GetColor(const std::string& property) const;
    void SetColor(const std::string& property, const Color& color) { colors_[property] = color; }
    const std::map<std::string, Color>& colors() const { return colors_; }

private:
    std::map<std::string, Color> colors_;
};

// Gives the scene a sky: the material of the live Skybox is the scene's sky material.
// With several live ones the first created wins, so every run reads the same sky.
class Skybox final : public Component {
public:
    ~Skybox() override;

    SkyMaterial material;

    // The scene's sky material, or null when no Skybox is live.
    static SkyMaterial* SceneMaterial();

    void OnEnable() override;
    void OnDisable() override;
    // "colors": {"_Color1": [r, g, b], "_Color2": [r, g, b, a]}
    void Deserialize(SceneFields& fields) override;
};

}  // namespace engine
