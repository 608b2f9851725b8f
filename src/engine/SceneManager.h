#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Object.h"
#include "engine/StaticEvent.h"

namespace engine {

struct SceneInfo {
    std::string name;          // e.g. "Level1"
    std::filesystem::path file;  // scene JSON file
    int buildIndex = -1;
};

// Runs the objects of the loaded scene and of the objects kept across loads.
//
// Order of one frame's object callbacks (fixed, so runs are reproducible):
//   1. a scene load requested during the previous frame takes effect: the old scene's
//      objects get OnDisable then OnDestroy (creation order), sceneUnloaded is raised,
//      the new scene is created, then every active component wakes (Awake then
//      OnEnable, object by object in file order) before any component starts;
//   2. input and pointer routing (see the input layer);
//   3. fixed steps: FixedUpdate of every component, then the physics step with its
//      trigger and collision callbacks;
//   4. Start of every active component that has not started (creation order), then
//      Update of every started one - components created during this phase start at
//      the next frame, before their first Update;
//   5. routines (the scheduler);
//   6. LateUpdate;
//   7. end of frame: objects destroyed during the frame get OnDisable and OnDestroy and
//      are removed, children before parents' removal, then stored preferences commit.
// Within a phase: objects in creation order, components in the order they were added.
class SceneManager {
public:
    static SceneManager& Instance();

    // How deep a scene file's hierarchy may go, counting a root object as 1, whether
    // it nests through "children", chains through "parent" names (an object kept
    // across loads counts with its own depth) or nests inside a template. A deeper file
    // is refused like any other bad file; loading stays linear in the number of objects.
    static constexpr int kMaxHierarchyDepth = 128;

    // The build: a JSON file {"scenes": ["scenes/a.json", ...]} (paths relative to the
    // build file's folder); a scene's name is its file name without extension unless
    // the entry is {"name": ..., "file": ...}. Returns false with a logged error.
    bool LoadBuild(const std::filesystem::path& buildFile);
    void SetBuild(std::vector<SceneInfo> scenes);
    int sceneCountInBuildSettings() const { return static_cast<int>(build_.size()); }
    const std::vector<SceneInfo>& build() const { return build_; }
    const nlohmann::json& buildJson() const { return buildJson_; }

    // Replaces the current scene at the start of the next frame. An unknown index or
    // name is refused with a logged error and nothing changes.
    bool LoadScene(int buildIndex);
    bool LoadScene(const std::string& name);
    // Loads right now (start-up and tests). Returns false when the file is refused.
    bool LoadSceneImmediate(int buildIndex);
    // Validates a scene file without loading it: the first error, or nullopt.
    std::optional<std::string> Validate(const std::filesystem::path& file) const;

    const std::string& activeSceneName() const { return activeSceneName_; }
    int activeSceneBuildIndex() const { return activeSceneIndex_; }
    StaticEvent<const std::string&> sceneUnloaded;
    StaticEvent<const std::string&, int> sceneLoaded;

    // ---- objects ----
    GameObject* CreateObject(const std::string& name = "GameObject");
    // Clones a template of the current scene (or of the objects kept across loads).
    GameObject* Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const std::string& templateName, Transform* parent = nullptr);
    bool HasTemplate(const std::string& templateName) const;
    // Destroyed at the end of the frame with its children.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    // Keeps a root object (and its children) across scene loads.
    void DontDestroyOnLoad(GameObject* object);

    GameObject* Find(const std::string& name) const;  // active objects only
    GameObject* FindWithTag(const std::string& tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) const;
    template <typename T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    std::vector<GameObject*> AllObjects() const;  // creation order

    // ---- frame phases, called by the application ----
    void BeginFrame();                // pending scene load
    void FixedStep();
    void Update();
    void LateUpdate();
    void EndOfFrame();
    void ApplicationQuit();
    void ApplicationFocus(bool hasFocus);
    void ApplicationPause(bool paused);

    // Drops every object without callbacks and forgets the build (tests).
    void ResetForTests();

private:
    SceneManager();
    struct Entry;
    class Listener;
    class Snapshot;
    bool LoadNow(int buildIndex);
    void DestroyNow(GameObject* object);
    static void Stop(Component& c);
    GameObject* InstantiateImpl(const std::string& templateName, const Vector3* position, const Quaternion* rotation,
                                Transform* parent);
    void Wake(const std::vector<GameObject*>& objects);
    template <typename T>
    const std::vector<std::pair<GameObject*, T*>>& ComponentsOfType() const;

    std::vector<SceneInfo> build_;
    nlohmann::json buildJson_;
    std::vector<std::shared_ptr<GameObject>> objects_;  // creation order
    nlohmann::json templates_;
    nlohmann::json persistentTemplates_;
    std::optional<int> pendingLoad_;
    std::string activeSceneName_;
    int activeSceneIndex_ = -1;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<std::shared_ptr<Component>> pendingComponentDestroy_;
    std::unique_ptr<Listener> listener_;
    int wakeBatchDepth_ = 0;
    std::vector<Component*> deferredActivations_;
    int sceneHandle_ = 1;
    static constexpr int kPersistentHandle = -1;
    mutable std::vector<std::vector<GameObject*>> snapshotPool_;
    // Find's index: every object of a name, in creation order, for one structure version.
    mutable std::unordered_map<std::string, std::vector<GameObject*>> nameIndex_;
    mutable std::uint64_t nameIndexVersion_ = ~std::uint64_t{0};
    mutable std::uint64_t nameAskedVersion_ = ~std::uint64_t{0};
};

// The components of type T in creation order (components in the order they were added),
// found again only after the object world changed: finding them costs a cast of every
// component of every object, and the game and its bot ask every frame.
template <typename T>
const std::vector<std::pair<GameObject*, T*>>& SceneManager::ComponentsOfType() const {
    struct Found {
        std::uint64_t version = ~std::uint64_t{0};
        std::vector<std::pair<GameObject*, T*>> list;
    };
    static Found found;  // one world per process
    if (found.version != GameObject::structureVersion()) {
        found.list.clear();
        for (const auto& go : objects_) {
            for (T* c : go->GetComponents<T>()) found.list.emplace_back(go.get(), c);
        }
        found.version = GameObject::structureVersion();
    }
    return found.list;
}

template <typename T>
T* SceneManager::FindObjectOfType(bool includeInactive) const {
    for (const auto& [go, c] : ComponentsOfType<T>()) {
        if (go->IsPendingDestroy() || (!includeInactive && !go->activeInHierarchy())) continue;
        if (includeInactive || c->enabled()) return c;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> SceneManager::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& [go, c] : ComponentsOfType<T>()) {
        if (go->IsPendingDestroy() || (!includeInactive && !go->activeInHierarchy())) continue;
        if (includeInactive || c->enabled()) out.push_back(c);
    }
    return out;
}

}  // namespace engine
