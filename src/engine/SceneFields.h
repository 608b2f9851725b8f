#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

// The editor-set fields of one component in a scene file, with references to other
// objects by name. Reading never throws: the first problem is kept as an error that
// names the field, and the loader refuses the scene with it.
class SceneFields {
public:
    using Resolver = std::function<GameObject*(const std::string& objectName)>;

    SceneFields(const nlohmann::json& fields, Resolver resolver) : fields_(fields), resolver_(std::move(resolver)) {}

    bool Has(const std::string& key) const { return fields_.is_object() && fields_.contains(key); }
    const nlohmann::json& Raw() const { return fields_; }

    // Each Read leaves the target untouched when the key is absent.
    void Read(const std::string& key, bool& out);
    void Read(const std::string& key, int& out);
    void Read(const std::string& key, float& out);
    void Read(const std::string& key, double& out);
    void Read(const std::string& key, std::string& out);
    void Read(const std::string& key, Vector3& out);  // [x, y, z]
    void Read(const std::string& key, Vector2& out);  // [x, y]
    void Read(const std::string& key, Color& out);    // [r, g, b] or [r, g, b, a], 0..1
    void Read(const std::string& key, Quaternion& out);  // Euler degrees [x, y, z]
    void Read(const std::string& key, std::vector<int>& out);
    void Read(const std::string& key, std::vector<float>& out);
    void Read(const std::string& key, std::vector<std::string>& out);
    // Layer names (or numbers) to a mask.
    void ReadMask(const std::string& key, LayerMask& out);

    // An object (T = GameObject) or a component of type T on the named object;
    // null in the file means none.
    template <typename T>
    void Read(const std::string& key, Ref<T>& out);
    // A list of objects or components by name; null entries stay null.
    template <typename T>
    void Read(const std::string& key, std::vector<Ref<T>>& out);

    // The first problem found, e.g. "field 'speed': expected a number".
    const std::optional<std::string>& error() const { return error_; }
    void Fail(const std::string& key, const std::string& problem);

private:
    const nlohmann::json* Find(const std::string& key) const;
    template <typename T>
    bool ResolveOne(const std::string& key, const nlohmann::json& value, Ref<T>& out);

    const nlohmann::json& fields_;
    Resolver resolver_;
    std::optional<std::string> error_;
};

template <typename T>
bool SceneFields::ResolveOne(const std::string& key, const nlohmann::json& value, Ref<T>& out) {
    if (value.is_null()) {
        out = Ref<T>();
        return true;
    }
    if (!value.is_string()) {
        Fail(key, "expected an object name");
        return false;
    }
    GameObject* go = resolver_ ? resolver_(value.get<std::string>()) : nullptr;
    if (go == nullptr) {
        Fail(key, "no object named '" + value.get<std::string>() + "'");
        return false;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
        out = Ref<GameObject>(go);
    } else {
        T* component = go->GetComponent<T>();
        if (component == nullptr) {
            Fail(key, "object '" + go->name() + "' has no component of the referenced type");
            return false;
        }
        out = Ref<T>(component);
    }
    return true;
}

template <typename T>
void SceneFields::Read(const std::string& key, Ref<T>& out) {
    if (const nlohmann::json* v = Find(key)) ResolveOne(key, *v, out);
}

template <typename T>
void SceneFields::Read(const std::string& key, std::vector<Ref<T>>& out) {
    const nlohmann::json* v = Find(key);
    if (v == nullptr) return;
    if (!v->is_array()) {
        Fail(key, "expected a list of object names");
        return;
    }
    std::vector<Ref<T>> list;
    for (const auto& item : *v) {
        Ref<T> ref;
        if (!ResolveOne(key, item, ref)) return;
        list.push_back(ref);
    }
    out = std::move(list);
}

}  // namespace engine
