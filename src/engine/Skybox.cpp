/*
 * Keeps a registry of enabled Skybox components and picks the scene's sky material from it.
 * OnEnable adds a component, while OnDisable and the destructor take it out, which keeps the raw
 * pointers in the registry valid. SceneMaterial scans the registry on each call.
 */
#include "engine/Skybox.h"

#include <algorithm>
#include <vector>

#include "engine/SceneFields.h"

namespace engine {

namespace {
std::vector<Skybox*>& Live() {
    static std::vector<Skybox*> skies;
    return skies;
}

void Forget(Skybox* s) {
    auto& list = Live();
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
}
}  // namespace

Color SkyMaterial::GetColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color{} : it->second;
}

Skybox::~Skybox() { Forget(this); }

void Skybox::OnEnable() {
    auto& list = Live();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Skybox::OnDisable() { Forget(this); }

SkyMaterial* Skybox::SceneMaterial() {
    Skybox* first = nullptr;
    for (Skybox* s : Live()) {
        const GameObject* go = s->gameObject();
        if (go == nullptr || go->IsPendingDestroy() || go->IsDestroyed() || !s->isActiveAndEnabled()) continue;
        // Creation order decides, not list order: if index 7 was enabled before index 3, index 3
        // still wins.
        if (first == nullptr || go->creationIndex() < first->gameObject()->creationIndex()) first = s;
    }
    return first != nullptr ? &first->material : nullptr;
}

void Skybox::Deserialize(SceneFields& fields) {
    if (!fields.Has("colors")) return;
    const nlohmann::json& colors = fields.Raw()["colors"];
    if (!colors.is_object()) {
        fields.Fail("colors", "expected an object of colours by property name");
        return;
    }
    SceneFields inner(colors, nullptr);
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        Color c;
        inner.Read(it.key(), c);
        if (inner.error()) {
            fields.Fail("colors", *inner.error());
            return;
        }
        // Each colour is stored as soon as it is read, so those before a bad entry stay set.
        material.SetColor(it.key(), c);
    }
}

}  // namespace engine
