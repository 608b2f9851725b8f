/*
 * Owns the game objects and runs their lives, from JSON definition to destruction. A load or an
 * instantiation flattens the definitions, builds the objects aside while activations are queued,
 * adds them to objects_ and only then wakes their components. The frame passes walk a snapshot of
 * objects_, and Destroy merely queues work that EndOfFrame carries out, so pointers stay usable
 * during a pass. A change to objects_ must be followed by StructureChanged, because Update's start
 * pass and Find's name index rely on the structure version to notice it.
 */
#include "engine/SceneManager.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "engine/ComponentRegistry.h"
#include "engine/Console.h"
#include "engine/Guarded.h"
#include "engine/Layers.h"
#include "engine/SceneFields.h"

namespace engine {

using nlohmann::json;

namespace {
// A component starts at the first Update after it woke and was enabled. Until another
// wakes or is enabled, or an object or component comes or goes, every live component
// has started and the pass that starts them has nothing to do.
bool g_startsPending = true;
// The structure version at the last start pass. Update compares it with the current one to notice
// objects or components that came or went without raising g_startsPending.
std::uint64_t g_startsStructure = 0;
}  // namespace

namespace {

// One object definition with children flattened out; parent by name.
struct ObjectDef {
    // Points into the parsed JSON, so that document must stay alive and unmodified for as long as
    // the list is used.
    const json* def;
    std::string name;
    std::string parent;
};

std::optional<std::string> ReadJsonFile(const std::filesystem::path& file, json& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot open the file";
    std::stringstream ss;
    ss << in.rdbuf();
    // The last argument turns parse exceptions off; bad input comes back as a discarded value,
    // tested on the next line.
    out = json::parse(ss.str(), nullptr, false);
    if (out.is_discarded()) return "not valid JSON";
    return std::nullopt;
}

std::string TooDeep(const std::string& name) {
    return "object '" + name + "': the hierarchy is deeper than " + std::to_string(SceneManager::kMaxHierarchyDepth) +
           " levels";
}

// Flattens "children" lists in file order (each object before its children), without
// recursion: a file may nest as deep as it likes and is refused, not a stack overflow.
// The error names the object.
std::optional<std::string> Flatten(const json& root, std::vector<ObjectDef>& out) {
    // One open "children" list: next is the index of the entry to visit, while parent and depth
    // apply to all entries of the list.
    struct Level {
        const json* children;
        std::size_t next;
        std::string parent;
        int depth;
    };
    std::vector<Level> open;
    // Checks one definition, appends it to out, and opens its "children" list as a new level
    // without descending itself. An error return leaves out partly filled, so callers must give up
    // the whole list.
    auto visit = [&](const json& def, const std::string& parent, int depth) -> std::optional<std::string> {
        if (!def.is_object()) return "an object entry is not a JSON object";
        auto nameIt = def.find("name");
        if (nameIt == def.end() || !nameIt->is_string() || nameIt->get<std::string>().empty()) {
            return "an object has no name";
        }
        const std::string name = nameIt->get<std::string>();
        std::string parentName = parent;
        if (auto p = def.find("parent"); p != def.end()) {
            if (!p->is_string()) return "object '" + name + "', field 'parent': expected an object name";
            // Names are never empty here, so a non-empty enclosing parent means the object is
            // nested. Only a top-level entry may choose its parent by name.
            if (!parent.empty()) {
                return "object '" + name + "', field 'parent': a nested object takes its enclosing parent";
            }
            parentName = p->get<std::string>();
        }
        // This counts nesting alone. Depth gained through "parent" names is checked later by
        // CheckDepth.
        if (depth > SceneManager::kMaxHierarchyDepth) return TooDeep(name);
        out.push_back({&def, name, parentName});
        if (auto c = def.find("children"); c != def.end()) {
            if (!c->is_array()) return "object '" + name + "', field 'children': expected a list of objects";
            open.push_back({&*c, 0, name, depth + 1});
        }
        return std::nullopt;
    };
    if (auto err = visit(root, "", 1)) return err;
    // The innermost open list is served first, which keeps file order: A with children B and D,
    // where B holds C, comes out as A, B, C, D.
    while (!open.empty()) {
        Level& level = open.back();
        if (level.next == level.children->size()) {
            open.pop_back();
            continue;
        }
        // The index is advanced before the visit, because the visit can push a level and leave the
        // reference to this one dangling.
        const json& child = (*level.children)[level.next++];
        const std::string parent = level.parent;  // visit may grow the stack under `level`
        const int depth = level.depth;
        if (auto err = visit(child, parent, depth)) return err;
    }
    return std::nullopt;
}

// Templates are copied when instantiated, which walks them recursively: one nested
// deeper than the limit is refused with its scene instead.
std::optional<std::string> CheckTemplateDepth(const json& templates) {
    if (!templates.is_object()) return std::nullopt;
    for (auto it = templates.begin(); it != templates.end(); ++it) {
        std::vector<std::pair<const json*, int>> open{{&it.value(), 1}};
        while (!open.empty()) {
            // Copied out of the stack before the pop, since the loop below pushes onto the same
            // vector.
            const auto [def, depth] = open.back();
            open.pop_back();
            if (depth > SceneManager::kMaxHierarchyDepth) return "template '" + it.key() + "': the hierarchy is deeper than " +
                                                                 std::to_string(SceneManager::kMaxHierarchyDepth) + " levels";
            if (!def->is_object()) continue;
            auto c = def->find("children");
            if (c == def->end() || !c->is_array()) continue;
            for (const auto& child : *c) open.emplace_back(&child, depth + 1);
        }
    }
    return std::nullopt;
}

// Counts the transform itself, so a root gives 1 and null gives 0, the same scale CheckDepth uses.
int DepthOf(const Transform* t) {
    int depth = 0;
    for (; t != nullptr; t = t->parent()) ++depth;
    return depth;
}

// The depth each definition reaches once parented (1 for a root), in one pass over the
// parent names however they chain. A missing parent or a cycle is left for the
// parenting to report.
std::optional<std::string> CheckDepth(const std::vector<ObjectDef>& defs,
                                      const std::function<GameObject*(const std::string&)>& outside) {
    // The keys are views of the names inside defs, which must not change while the map is in use.
    // BuildObjects has already refused duplicate names, so each name leads to one definition.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) index.emplace(defs[i].name, i);
    // A positive entry in depth is a settled result; these two mark a definition not yet reached
    // and one on the path being walked.
    constexpr int kUnknown = 0, kOnPath = -1;
    std::vector<int> depth(defs.size(), kUnknown);
    std::vector<std::size_t> path;
    for (std::size_t start = 0; start < defs.size(); ++start) {
        if (depth[start] != kUnknown) continue;
        path.clear();
        int base = 0;  // the depth of what the walked path hangs from
        // Climbs from a definition towards its root and stops at a settled ancestor, a root, a
        // name outside the list or a cycle. Settled results are reused, so a long chain is not
        // climbed again for each of its members.
        for (std::size_t i = start;;) {
            if (depth[i] > 0) {
                base = depth[i];
                break;
            }
            if (depth[i] == kOnPath) break;  // a cycle
            depth[i] = kOnPath;
            path.push_back(i);
            const std::string& parent = defs[i].parent;
            if (parent.empty()) break;
            auto it = index.find(parent);
            if (it == index.end()) {
                GameObject* holder = outside ? outside(parent) : nullptr;
                // An object outside the list already sits in a hierarchy: if it is at depth 4, the
                // definition parented to it gets depth 5.
                if (holder != nullptr) base = DepthOf(holder->transform());
                break;
            }
            i = it->second;
        }
        // The path runs from child to ancestor, so depths are handed out from its far end. For C
        // under B under root A, the path is C, B, A and the results are A = 1, B = 2, C = 3.
        for (auto p = path.rbegin(); p != path.rend(); ++p) depth[*p] = ++base;
    }
    // Named where the limit is crossed, not at the leaf the chain ends in.
    std::optional<std::size_t> first;
    // The smallest depth beyond the limit marks the crossing; among equals the first in the list
    // is named.
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (depth[i] > SceneManager::kMaxHierarchyDepth && (!first || depth[i] < depth[*first])) first = i;
    }
    if (first) return TooDeep(defs[*first].name);
    return std::nullopt;
}

}  // namespace

// Defers activation callbacks while a scene or template is being built, so that every
// object of it exists (and has read its fields) before anything wakes.
class SceneManager::Listener final : public LifecycleListener {
public:
    explicit Listener(SceneManager& owner) : owner_(owner) {}
    // While a batch is open the component is queued, and whoever opened the batch takes it from
    // deferredActivations_ and wakes it later. Outside a batch it wakes at once.
    void ComponentActivated(Component& c) override {
        g_startsPending = true;
        if (owner_.wakeBatchDepth_ > 0) {
            owner_.deferredActivations_.push_back(&c);
            return;
        }
        Activate(c);
    }
    void ComponentDeactivated(Component& c) override {
        // Cleared before the callback, so if OnDisable enables the component again, Activate does
        // not mistake it for one already enabled.
        LifecycleAccess::SetEnabledCalled(c, false);
        c.OnDisable();
        // Deactivating the object ends its routines; disabling only the component does not.
        if (c.gameObject() != nullptr && !c.gameObject()->activeInHierarchy()) c.SetRoutinesEnabled(false);
    }
    // Brings a component to life: Awake once in its life, then OnEnable unless it has already been
    // called for the current enabled period. Start is left to the next Update pass, which
    // g_startsPending requests.
    static void Activate(Component& c) {
        g_startsPending = true;
        c.SetRoutinesEnabled(true);
        if (!c.awoken()) {
            // Marked before the call so that an activation raised from inside Awake does not run
            // Awake a second time.
            LifecycleAccess::SetAwoken(c);
            c.Awake();
            // Awake may have disabled the component or its object; OnEnable then waits for a later
            // activation.
            if (!c.isActiveAndEnabled()) return;
        }
        // If Awake switched the component off and on again, the nested activation has already
        // called OnEnable.
        if (LifecycleAccess::EnabledCalled(c)) return;
        LifecycleAccess::SetEnabledCalled(c, true);
        c.OnEnable();
    }

private:
    SceneManager& owner_;
};

// Objects built from a definition but not yet part of the world.
struct SceneManager::Entry {
    std::vector<std::shared_ptr<GameObject>> objects;
    std::unordered_map<std::string, GameObject*> byName;
};

SceneManager& SceneManager::Instance() {
    static SceneManager manager;
    return manager;
}

// Component activations reach the manager through this listener, so the singleton has to exist
// before objects are expected to wake.
SceneManager::SceneManager() : listener_(std::make_unique<Listener>(*this)) { SetLifecycleListener(listener_.get()); }

void SceneManager::SetBuild(std::vector<SceneInfo> scenes) {
    // The position in the list decides the index, whatever buildIndex the caller had filled in.
    for (std::size_t i = 0; i < scenes.size(); ++i) scenes[i].buildIndex = static_cast<int>(i);
    build_ = std::move(scenes);
}

// Reads the scene list into a local and commits it only after every entry has passed, so a refused
// file leaves the previous build in place. An entry is either a file name or an object with "file"
// and an optional "name"; paths are relative to the build file's folder.
bool SceneManager::LoadBuild(const std::filesystem::path& buildFile) {
    json j;
    if (auto err = ReadJsonFile(buildFile, j)) {
        Console::Error("Build file " + buildFile.string() + ": " + *err);
        return false;
    }
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        Console::Error("Build file " + buildFile.string() + ": expected {\"scenes\": [...]}");
        return false;
    }
    std::vector<SceneInfo> scenes;
    const auto folder = buildFile.parent_path();
    for (const auto& entry : j["scenes"]) {
        SceneInfo info;
        if (entry.is_string()) {
            info.file = folder / entry.get<std::string>();
        } else if (entry.is_object() && entry.contains("file") && entry["file"].is_string()) {
            info.file = folder / entry["file"].get<std::string>();
            if (entry.contains("name") && entry["name"].is_string()) info.name = entry["name"].get<std::string>();
        } else {
            // Each accepted entry added one element, so scenes.size() is the zero-based index of
            // the entry at fault.
            Console::Error("Build file " + buildFile.string() + ": scene " + std::to_string(scenes.size()) +
                           " needs a file name");
            return false;
        }
        // Without a name of its own a scene takes the file's: "levels/Intro.json" becomes "Intro".
        if (info.name.empty()) info.name = info.file.stem().string();
        scenes.push_back(std::move(info));
    }
    buildJson_ = j;
    SetBuild(std::move(scenes));
    return true;
}

// Queues the load for the next BeginFrame, so the calling script's scene is not torn down under
// it. True means the index is in the build; a problem with the file itself shows up only when the
// load runs. A second request before then replaces the first.
bool SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Console::Error("Scene with build index " + std::to_string(buildIndex) +
                       " is not in the build (" + std::to_string(sceneCountInBuildSettings()) + " scenes)");
        return false;
    }
    pendingLoad_ = buildIndex;
    return true;
}

bool SceneManager::LoadScene(const std::string& name) {
    // If two scenes share a name, the one earlier in the build is loaded.
    for (const auto& s : build_) {
        if (s.name == name) return LoadScene(s.buildIndex);
    }
    Console::Error("Scene '" + name + "' is not in the build");
    return false;
}

bool SceneManager::LoadSceneImmediate(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Console::Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build");
        return false;
    }
    // An older queued request is dropped, or the next BeginFrame would replace the scene loaded
    // here. This happens before the load, so a request made by the new scene's waking components
    // is kept.
    pendingLoad_.reset();
    return LoadNow(buildIndex);
}

void SceneManager::BeginFrame() {
    if (!pendingLoad_) return;
    const int index = *pendingLoad_;
    // Cleared before loading: a component that asks for another scene while waking sets
    // pendingLoad_ anew, and that request must survive until the next frame.
    pendingLoad_.reset();
    LoadNow(index);
}

namespace {

// Builds objects (inactive to the world) from flattened definitions. The callbacks of
// activation are deferred by the caller. Returns the first error.
std::optional<std::string> BuildObjects(const std::vector<ObjectDef>& defs,
                                        const std::function<GameObject*(const std::string&)>& outside,
                                        std::vector<std::shared_ptr<GameObject>>& created,
                                        std::unordered_map<std::string, GameObject*>& byName) {
    auto& registry = ComponentRegistry::Instance();
    for (const auto& d : defs) {
        if (byName.count(d.name)) return "object '" + d.name + "': the name is used twice";
        auto go = std::make_shared<GameObject>(d.name);
        byName[d.name] = go.get();
        created.push_back(go);
    }
    // Runs after the duplicate check, which its name index depends on, and before any SetParent,
    // so an excessive chain is refused before it is linked together.
    if (auto err = CheckDepth(defs, outside)) return err;
    for (const auto& d : defs) {
        const json& def = *d.def;
        GameObject* go = byName[d.name];
        const std::string where = "object '" + d.name + "'";
        if (!d.parent.empty()) {
            auto it = byName.find(d.parent);
            // Names from the same file win over objects that already exist outside it.
            GameObject* parent = it != byName.end() ? it->second : (outside ? outside(d.parent) : nullptr);
            if (parent == nullptr) return where + ", field 'parent': no object named '" + d.parent + "'";
            if (!go->transform()->SetParent(parent->transform(), false)) {
                return where + ", field 'parent': parenting would make a cycle";
            }
        }
        if (auto t = def.find("tag"); t != def.end()) {
            if (!t->is_string()) return where + ", field 'tag': expected a text";
            go->SetTag(t->get<std::string>());
        }
        if (auto l = def.find("layer"); l != def.end()) {
            int layer = -1;
            if (l->is_string()) layer = Layers::NameToLayer(l->get<std::string>());
            else if (l->is_number_integer()) layer = l->get<int>();
            if (layer < 0 || layer > 31) return where + ", field 'layer': unknown layer " + l->dump();
            go->SetLayer(layer);
        }
        if (auto a = def.find("active"); a != def.end()) {
            if (!a->is_boolean()) return where + ", field 'active': expected true or false";
            go->SetActive(a->get<bool>());
        }
        // The pose holds no references to other objects, so no resolver is needed. Any of the
        // three fields may be missing; scale then stays at one.
        SceneFields pose(def, nullptr);
        Vector3 pos, scale = Vector3::one();
        Quaternion rot;
        pose.Read("pos", pos);
        pose.Read("rot", rot);
        pose.Read("scale", scale);
        if (pose.error()) return where + ", " + *pose.error();
        go->transform()->SetLocalPosition(pos);
        go->transform()->SetLocalRotation(rot);
        go->transform()->SetLocalScale(scale);
    }
    // Components: created for every object first so that fields can refer to any of them.
    struct Pending {
        Component* component;
        // Points at JSON that is read only in the last pass, so it must outlive this whole
        // function body up to there.
        const json* fields;
        std::string where;
    };
    std::vector<Pending> pending;
    for (const auto& d : defs) {
        const json& def = *d.def;
        GameObject* go = byName[d.name];
        const std::string where = "object '" + d.name + "'";
        // Creates a component and attaches it, but only records its fields. Deserialize waits for
        // the last pass, when the components that a field might refer to all exist.
        auto add = [&](const std::string& type, const json& fields) -> std::optional<std::string> {
            auto component = registry.Create(type);
            if (!component) return where + ": unknown component type '" + type + "'";
            if (fields.is_object() && fields.contains("enabled")) {
                if (!fields["enabled"].is_boolean()) return where + ", component '" + type + "', field 'enabled': expected true or false";
                // Set while the component is still detached, so it joins the object already in the
                // enabled state the file asks for.
                component->SetEnabled(fields["enabled"].get<bool>());
            }
            Component* raw = go->AddComponent(std::move(component));
            pending.push_back({raw, &fields, where + ", component '" + type + "'"});
            return std::nullopt;
        };
        // A shorthand for common physics setups. The "collider" object supplies the BoxCollider's
        // fields; a "rigidbody" entry inside it, or "kinematic": true, adds a Rigidbody too. With
        // only the latter, the body is kinematic and without gravity.
        if (auto c = def.find("collider"); c != def.end()) {
            if (!c->is_object()) return where + ", field 'collider': expected an object";
            if (auto err = add("BoxCollider", *c)) return err;
            if (c->contains("rigidbody") || c->value("kinematic", false)) {
                // Static because pending keeps a pointer to it; a plain local would be gone before
                // Deserialize reads it.
                static const json kinematic = {{"isKinematic", true}, {"useGravity", false}};
                const json& rb = c->contains("rigidbody") ? (*c)["rigidbody"] : kinematic;
                if (auto err = add("Rigidbody", rb)) return err;
            }
        }
        if (auto u = def.find("ui"); u != def.end()) {
            if (!u->is_object() || !u->contains("kind") || !(*u)["kind"].is_string()) {
                return where + ", field 'ui': expected an object with a 'kind'";
            }
            // The "kind" text is the component type, and the whole "ui" object serves as its
            // fields.
            if (auto err = add((*u)["kind"].get<std::string>(), *u)) return err;
        }
        if (auto list = def.find("components"); list != def.end()) {
            if (!list->is_array()) return where + ", field 'components': expected a list";
            for (const auto& c : *list) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    return where + ", field 'components': every entry needs a 'type'";
                }
                if (auto err = add(c["type"].get<std::string>(), c)) return err;
            }
        }
    }
    // Gives SceneFields the same lookup order as parenting: this file's objects first, then those
    // outside. Inactive objects of this file are found too.
    auto resolve = [&](const std::string& name) -> GameObject* {
        auto it = byName.find(name);
        if (it != byName.end()) return it->second;
        return outside ? outside(name) : nullptr;
    };
    for (const auto& p : pending) {
        SceneFields fields(*p.fields, resolve);
        p.component->Deserialize(fields);
        // Stops at the first component that fails; its error text already names the field, and
        // p.where adds the object and component.
        if (fields.error()) return p.where + ", " + *fields.error();
    }
    return std::nullopt;
}

}  // namespace

// Checks a scene file by really building it, down to Deserialize, and then throwing the result
// away. The objects never reach objects_ and their components are never woken; they are released
// when created goes out of scope. Returns the first error, or nothing for a file that passed.
std::optional<std::string> SceneManager::Validate(const std::filesystem::path& file) const {
    json j;
    if (auto err = ReadJsonFile(file, j)) return *err;
    std::vector<ObjectDef> defs;
    if (!j.is_object()) return "expected a JSON object with \"objects\"";
    if (j.contains("objects")) {
        if (!j["objects"].is_array()) return "field 'objects': expected a list";
        for (const auto& o : j["objects"]) {
            if (auto err = Flatten(o, defs)) return err;
        }
    }
    // The batch counter and the queue are borrowed during the build and put back before returning,
    // so the manager's own state ends as it began.
    auto* self = const_cast<SceneManager*>(this);
    self->wakeBatchDepth_++;
    const std::size_t deferredBefore = self->deferredActivations_.size();
    std::vector<std::shared_ptr<GameObject>> created;
    std::unordered_map<std::string, GameObject*> byName;
    auto err = BuildObjects(defs, [&](const std::string& n) { return Find(n); }, created, byName);
    if (!err && j.contains("templates")) {
        if (!j["templates"].is_object()) err = "field 'templates': expected an object of templates by name";
        else err = CheckTemplateDepth(j["templates"]);
    }
    self->deferredActivations_.resize(deferredBefore);
    self->wakeBatchDepth_--;
    return err;
}

// Replaces the current scene in a fixed order: read and build the new one, destroy the old one,
// adopt the new objects, wake them, then announce the load. Up to the error check nothing of the
// running scene has changed. Objects with the persistent handle stay throughout. The caller must
// have checked buildIndex against the build.
bool SceneManager::LoadNow(int buildIndex) {
    const SceneInfo& info = build_[static_cast<std::size_t>(buildIndex)];
    const std::string fileName = info.file.string();
    json j;
    std::vector<ObjectDef> defs;
    std::optional<std::string> err = ReadJsonFile(info.file, j);
    if (!err && !j.is_object()) err = "expected a JSON object with \"objects\"";
    if (!err && j.contains("objects")) {
        if (!j["objects"].is_array()) err = "field 'objects': expected a list";
        else
            for (const auto& o : j["objects"]) {
                // The assignment inside the condition keeps the error for the refusal below while
                // also ending the loop.
                if ((err = Flatten(o, defs))) break;
            }
    }
    if (!err && j.contains("templates")) {
        if (!j["templates"].is_object()) err = "field 'templates': expected an object of templates by name";
        else err = CheckTemplateDepth(j["templates"]);
    }

    // Build the new scene aside first: a refused file leaves the current scene running.
    std::vector<std::shared_ptr<GameObject>> created;
    std::unordered_map<std::string, GameObject*> byName;
    wakeBatchDepth_++;
    // Batches can nest, so this marks where this one's entries begin. With 3 activations already
    // queued and 2 added here, toWake receives entries 3 and 4, and the queue shrinks back to 3
    // for the outer batch.
    const std::size_t deferredBefore = deferredActivations_.size();
    if (!err) {
        // Only persistent objects can be named from the new file. Those of the current scene are
        // about to be destroyed, and a reference to one would outlive it.
        auto persistentByName = [&](const std::string& n) -> GameObject* {
            for (const auto& go : objects_) {
                if (go->sceneHandle() == kPersistentHandle && !go->IsPendingDestroy() && go->name() == n) return go.get();
            }
            return nullptr;
        };
        err = BuildObjects(defs, persistentByName, created, byName);
    }
    if (err) {
        // The queue holds plain pointers, so they are cut off before created.clear() frees the
        // components behind them.
        deferredActivations_.resize(deferredBefore);
        wakeBatchDepth_--;
        created.clear();
        Console::Error("Scene file " + fileName + " refused: " + *err);
        return false;
    }
    std::vector<Component*> toWake(deferredActivations_.begin() + static_cast<std::ptrdiff_t>(deferredBefore),
                                   deferredActivations_.end());
    deferredActivations_.resize(deferredBefore);

    // Unload the old scene.
    const std::string oldName = activeSceneName_;
    // Collects only roots, since DestroyNow takes their children along. The list is made first
    // because the callbacks during destruction may change objects_.
    std::vector<GameObject*> old;
    for (const auto& go : objects_) {
        if (go->sceneHandle() != kPersistentHandle && go->transform()->parent() == nullptr) old.push_back(go.get());
    }
    for (GameObject* go : old) DestroyNow(go);
    // The objects are released only after the whole destruction loop, so the pointers in old stay
    // valid while it runs.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const auto& go) { return go->IsDestroyed(); }),
                   objects_.end());
    LifecycleAccess::StructureChanged();
    // Entries queued by Destroy are plain pointers, and the erase above may have freed their
    // objects. The search compares addresses without following them; what is no longer in objects_
    // is dropped before EndOfFrame could use it.
    pendingDestroy_.erase(std::remove_if(pendingDestroy_.begin(), pendingDestroy_.end(),
                                         [this](GameObject* g) {
                                             return std::none_of(objects_.begin(), objects_.end(),
                                                                 [g](const auto& o) { return o.get() == g; });
                                         }),
                          pendingDestroy_.end());
    // Raised when the old scene is gone and the new objects have not yet joined objects_. At the
    // first load the name is empty and no event is sent.
    if (!oldName.empty()) sceneUnloaded.Raise(oldName);

    // A fresh handle for each load marks which objects belong to this scene and go with the next
    // one.
    const int handle = ++sceneHandle_;
    for (auto& go : created) {
        go->SetSceneHandle(handle);
        objects_.push_back(go);
        LifecycleAccess::StructureChanged();
    }
    // Replaces the previous scene's templates; those saved by DontDestroyOnLoad are held
    // separately in persistentTemplates_.
    templates_ = j.value("templates", json::object());
    activeSceneName_ = info.name;
    activeSceneIndex_ = buildIndex;
    // The batch closes before the waking loop, so objects that an Awake activates or instantiates
    // wake at once and do not wait in a queue that this load has already emptied.
    wakeBatchDepth_--;
    for (Component* c : toWake) {
        // Asked again for each component, because one woken earlier may have disabled it or its
        // object.
        if (c->isActiveAndEnabled()) Listener::Activate(*c);
    }
    // Listeners see components that have had Awake and OnEnable; Start comes with the next Update
    // pass.
    sceneLoaded.Raise(activeSceneName_, activeSceneIndex_);
    return true;
}

bool SceneManager::HasTemplate(const std::string& templateName) const {
    return (templates_.is_object() && templates_.contains(templateName)) ||
           (persistentTemplates_.is_object() && persistentTemplates_.contains(templateName));
}

GameObject* SceneManager::Instantiate(const std::string& templateName, Transform* parent) {
    return InstantiateImpl(templateName, nullptr, nullptr, parent);
}

GameObject* SceneManager::Instantiate(const std::string& templateName, const Vector3& position,
                                      const Quaternion& rotation, Transform* parent) {
    return InstantiateImpl(templateName, &position, &rotation, parent);
}

// Builds a copy of a template much as LoadNow builds a scene: flatten, build with activations
// queued, adopt, wake. Returns the root, already woken, or null after logging the reason. A null
// position or rotation keeps the one from the template.
GameObject* SceneManager::InstantiateImpl(const std::string& templateName, const Vector3* position,
                                          const Quaternion* rotation, Transform* parent) {
    const json* def = nullptr;
    // The current scene's template hides a persistent one of the same name.
    if (templates_.is_object() && templates_.contains(templateName)) def = &templates_[templateName];
    else if (persistentTemplates_.is_object() && persistentTemplates_.contains(templateName)) def = &persistentTemplates_[templateName];
    if (def == nullptr) {
        Console::Error("No template named '" + templateName + "'");
        return nullptr;
    }
    // Copied because the name may be added and "parent" removed below. The flattened definitions
    // point into this copy, so it has to live until the build is done.
    json rootDef = *def;
    if (!rootDef.is_object()) {
        Console::Error("Template '" + templateName + "' is not an object");
        return nullptr;
    }
    if (!rootDef.contains("name")) rootDef["name"] = templateName;
    // The place in the hierarchy comes from the parent argument, not from the definition.
    rootDef.erase("parent");
    std::vector<ObjectDef> defs;
    std::optional<std::string> err = Flatten(rootDef, defs);
    std::vector<std::shared_ptr<GameObject>> created;
    std::unordered_map<std::string, GameObject*> byName;
    wakeBatchDepth_++;
    const std::size_t deferredBefore = deferredActivations_.size();
    // Names that the template does not define itself are looked up among the active objects of the
    // running world.
    if (!err) err = BuildObjects(defs, [&](const std::string& n) { return Find(n); }, created, byName);
    std::vector<Component*> toWake(deferredActivations_.begin() + static_cast<std::ptrdiff_t>(deferredBefore),
                                   deferredActivations_.end());
    deferredActivations_.resize(deferredBefore);
    if (err) {
        wakeBatchDepth_--;
        Console::Error("Template '" + templateName + "' refused: " + *err);
        return nullptr;
    }
    // Flatten lists an object before its children, so the first one created is the template's
    // root. A successful Flatten yields at least this one.
    GameObject* root = created.front().get();
    if (parent != nullptr) root->transform()->SetParent(parent, false);
    // With a pose the template's own root pose is replaced; without one it stays local to the parent.
    if (position != nullptr) root->transform()->SetPosition(*position);
    if (rotation != nullptr) root->transform()->SetRotation(*rotation);
    // Under a parent the copy shares the parent's scene, so children of a persistent object
    // persist with it.
    const int handle = (parent != nullptr) ? parent->gameObject()->sceneHandle() : sceneHandle_;
    for (auto& go : created) {
        go->SetSceneHandle(handle);
        objects_.push_back(go);
        LifecycleAccess::StructureChanged();
    }
    wakeBatchDepth_--;
    for (Component* c : toWake) {
        if (c->isActiveAndEnabled()) Listener::Activate(*c);
    }
    return root;
}

// Makes an empty object in the current scene. objects_ keeps the ownership; the returned pointer
// is only borrowed.
GameObject* SceneManager::CreateObject(const std::string& name) {
    auto go = std::make_shared<GameObject>(name);
    go->SetSceneHandle(sceneHandle_);
    objects_.push_back(go);
    LifecycleAccess::StructureChanged();
    return go.get();
}

// Marks the object and all its descendants right away, which hides them from the frame passes and
// from Find, but leaves the callbacks and the release to EndOfFrame. Repeated calls and null are
// ignored.
void SceneManager::Destroy(GameObject* object) {
    if (object == nullptr || object->IsPendingDestroy() || object->IsDestroyed()) return;
    std::vector<GameObject*> stack{object};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        LifecycleAccess::SetPendingDestroy(*g);
        for (Transform* child : g->transform()->children()) stack.push_back(child->gameObject());
    }
    // Only the top object is queued, because DestroyNow walks down to the children itself.
    pendingDestroy_.push_back(object);
}

void SceneManager::Destroy(Component* component) {
    if (component == nullptr || component->gameObject() == nullptr) return;
    // The shared pointer keeps the component alive until EndOfFrame. Until then it is not marked
    // in any way and still receives its callbacks. Queuing it twice is harmless, as the second
    // entry is no longer found on its object.
    pendingComponentDestroy_.push_back(component->shared_from_this());
}

void SceneManager::DontDestroyOnLoad(GameObject* object) {
    if (object == nullptr) return;
    // Persistence applies to the whole hierarchy: asking for a child keeps its root and all
    // siblings too.
    GameObject* root = object->transform()->root()->gameObject();
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->SetSceneHandle(kPersistentHandle);
        for (Transform* child : g->transform()->children()) stack.push_back(child->gameObject());
    }
    // Templates of the scene that made a kept object stay reachable for it.
    if (templates_.is_object()) {
        for (auto it = templates_.begin(); it != templates_.end(); ++it) {
            // A name saved earlier is not overwritten, so objects kept from an earlier scene go on
            // using the template they knew.
            if (!persistentTemplates_.contains(it.key())) persistentTemplates_[it.key()] = it.value();
        }
    }
}

void SceneManager::Stop(Component& c) {
    c.SetRoutinesEnabled(false);
    c.CancelAllInvokes();
}

// Runs the teardown callbacks for an object and its descendants and unlinks them from each other.
// Memory is not released here: objects_ still owns them until the caller erases the destroyed
// ones, which is why several queued pointers into one hierarchy can be handled in turn.
void SceneManager::DestroyNow(GameObject* object) {
    if (object->IsDestroyed()) return;
    // Children first, so a parent's OnDestroy sees its children already gone; each
    // object's children as they were when its turn came. A loop, not recursion, so no
    // hierarchy is too deep to destroy.
    struct Going {
        GameObject* object;
        std::vector<Transform*> children;
        std::size_t next = 0;
    };
    std::vector<Going> open;
    open.push_back({object, object->transform()->children()});
    while (!open.empty()) {
        // The top entry opens its next child before it is finished itself. For A holding B holding
        // C, the stack grows to A, B, C and the teardown then runs C, B, A.
        if (open.back().next < open.back().children.size()) {
            GameObject* child = open.back().children[open.back().next++]->gameObject();
            if (!child->IsDestroyed()) open.push_back({child, child->transform()->children()});
            continue;
        }
        GameObject* go = open.back().object;
        open.pop_back();
        LifecycleAccess::DropForgottenChildren(*go);
        LifecycleAccess::SetPendingDestroy(*go);
        // Read before the callbacks, which might change the object's active state.
        const bool active = go->activeInHierarchy();
        // A copy of the shared pointers, so components stay alive and the walk stays valid if a
        // callback adds or removes some.
        const auto snapshot = LifecycleAccess::Components(*go);
        for (const auto& c : snapshot) {
            // OnDisable is paired with an earlier OnEnable; the flag prevents a second call for a
            // component that is already disabled. All components are disabled and stopped before
            // the first OnDestroy runs below.
            if (active && LifecycleAccess::EnabledCalled(*c)) {
                LifecycleAccess::SetEnabledCalled(*c, false);
                c->OnDisable();
            }
            Stop(*c);
        }
        for (const auto& c : snapshot) {
            // A component that never had Awake, such as one on an object that was never active,
            // gets no OnDestroy either.
            if (c->awoken()) c->OnDestroy();
        }
        // Marked first: leaving an inactive parent must not wake what is going.
        LifecycleAccess::SetDestroyed(*go);
        Transform* parent = go->transform()->parent();
        // After the pop the stack's top is the object whose children are being torn down. If that
        // is still the parent, it will go as well and the link is only forgotten; a child that a
        // callback moved elsewhere is detached normally.
        if (parent != nullptr && !open.empty() && parent == open.back().object->transform()) {
            LifecycleAccess::ForgetDyingParent(*go);
        } else {
            go->transform()->SetParent(nullptr, false);
        }
    }
}

void SceneManager::EndOfFrame() {
    // Destruction can queue more destruction; run until the frame is clean.
    for (int guard = 0; guard < 16 && (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()); ++guard) {
        // Taken out of the member first, so a Destroy called from the callbacks fills a fresh
        // queue and does not disturb this loop.
        auto comps = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (auto& c : comps) {
            GameObject* go = c->gameObject();
            // Its object was torn down already, and DestroyNow has made the callbacks.
            if (go == nullptr || go->IsDestroyed()) continue;
            auto& list = LifecycleAccess::Components(*go);
            auto it = std::find(list.begin(), list.end(), c);
            if (it == list.end()) continue;
            if (LifecycleAccess::EnabledCalled(*c)) {
                LifecycleAccess::SetEnabledCalled(*c, false);
                c->OnDisable();
            }
            Stop(*c);
            if (c->awoken()) c->OnDestroy();
            // Searched again because OnDisable or OnDestroy may have changed the list and
            // invalidated the earlier iterator.
            list.erase(std::find(list.begin(), list.end(), c));
            LifecycleAccess::StructureChanged();
        }
        auto objects = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (GameObject* go : objects) DestroyNow(go);
        // The objects are released only now, after all queued ones were handled, so a child queued
        // separately from its parent is still valid memory when its turn comes.
        objects_.erase(
            std::remove_if(objects_.begin(), objects_.end(), [](const auto& go) { return go->IsDestroyed(); }),
            objects_.end());
        LifecycleAccess::StructureChanged();
    }
}

namespace {
// Zero cannot be a callback bit, since masking with it would match nothing, so it is free to mean
// no filtering.
constexpr std::uint8_t kEveryComponent = 0;

// Calls fn for the live components that override `callback` (or for all of them).
template <typename Fn>
void ForEachLive(const std::vector<GameObject*>& snapshot, std::uint8_t callback, Fn&& fn) {
    for (GameObject* go : snapshot) {
        if (go->IsPendingDestroy() || !go->activeInHierarchy()) continue;
        auto& comps = LifecycleAccess::Components(*go);
        const std::size_t n = comps.size();
        // The count is fixed at the start, so a component added by a callback waits for the next
        // pass, and the second test covers a list that shrank. Indexing is used because an added
        // component can move the vector's storage.
        for (std::size_t i = 0; i < n && i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (!c->enabled() || !c->awoken()) continue;
            if (callback != kEveryComponent && (c->frameCallbacks() & callback) == 0) continue;
            // One failing component must not keep the others from their callbacks.
            Guarded("a component callback", [&] { fn(*c); });
            // The callback may have destroyed or deactivated its own object; the components after
            // it then get no call.
            if (go->IsPendingDestroy() || !go->activeInHierarchy()) break;
        }
    }
}
}  // namespace

std::vector<GameObject*> SceneManager::AllObjects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& go : objects_) out.push_back(go.get());
    return out;
}

// The frame passes walk a copy of the object list (callbacks create and destroy objects),
// three times a frame or more; the copies' buffers are kept for the next pass. A pass
// started from inside another one takes a buffer of its own.
class SceneManager::Snapshot {
public:
    explicit Snapshot(const SceneManager& scenes) : pool_(scenes.snapshotPool_) {
        if (!pool_.empty()) {
            list_ = std::move(pool_.back());
            pool_.pop_back();
        }
        const auto& objects = scenes.objects_;
        // Resizing a reused buffer keeps its capacity, so a pass over no more objects than before
        // needs no allocation.
        list_.resize(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) list_[i] = objects[i].get();
    }
    // Gives the buffer back for the next pass, also when the pass ends by an exception.
    ~Snapshot() { pool_.push_back(std::move(list_)); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    const std::vector<GameObject*>& list() const { return list_; }

private:
    std::vector<std::vector<GameObject*>>& pool_;
    std::vector<GameObject*> list_;
};

void SceneManager::FixedStep() {
    const Snapshot snapshot(*this);
    ForEachLive(snapshot.list(), Component::kFixedUpdate, [](Component& c) {
        // Components wait for Start, which runs in Update, so a new component gets no FixedUpdate
        // before its first Update pass.
        if (c.started()) c.FixedUpdate();
    });
}

// Two passes over one snapshot: first the missing Starts, then Update. All Starts of the pass are
// therefore done before the first Update, and a component started here is also updated in the same
// frame. Objects created meanwhile are not in the snapshot and follow next frame.
void SceneManager::Update() {
    const Snapshot held(*this);
    const auto& snapshot = held.list();
    if (g_startsPending || g_startsStructure != GameObject::structureVersion()) {
        // Cleared first: what wakes during these Starts is looked at next frame, as the
        // components already passed over would be.
        g_startsPending = false;
        g_startsStructure = GameObject::structureVersion();
        ForEachLive(snapshot, kEveryComponent, [](Component& c) {
            if (!c.started()) {
                // Marked before the call, so a Start that fails is not tried again every frame.
                LifecycleAccess::SetStarted(c);
                c.Start();
            }
        });
    }
    ForEachLive(snapshot, Component::kUpdate, [](Component& c) {
        if (c.started()) c.Update();
    });
}

void SceneManager::LateUpdate() {
    const Snapshot snapshot(*this);
    ForEachLive(snapshot.list(), Component::kLateUpdate, [](Component& c) {
        // An object created during Update is in this snapshot, but its components have not started
        // and are passed over until the next frame.
        if (c.started()) c.LateUpdate();
    });
}

void SceneManager::ApplicationQuit() {
    // Sent to components that are awake and enabled, whether or not they have started.
    ForEachLive(AllObjects(), kEveryComponent, [](Component& c) { c.OnApplicationQuit(); });
}

void SceneManager::ApplicationFocus(bool hasFocus) {
    ForEachLive(AllObjects(), kEveryComponent, [hasFocus](Component& c) { c.OnApplicationFocus(hasFocus); });
}

void SceneManager::ApplicationPause(bool paused) {
    ForEachLive(AllObjects(), kEveryComponent, [paused](Component& c) { c.OnApplicationPause(paused); });
}

// Returns the first active object of that name that is not being destroyed, in objects_ order, or
// null. For one version of the world, the first question scans the list, the second builds the
// index and later ones use it; any structure change starts that over.
GameObject* SceneManager::Find(const std::string& name) const {
    const auto live = [](const GameObject* go) { return !go->IsPendingDestroy() && go->activeInHierarchy(); };
    // Asked for by name every frame (mostly for what is not there), so the names are
    // indexed until the object world changes. A world that is still changing (a scene
    // being built finds parents between adding components) is searched as it stands:
    // the index is built only once the same world is asked about a second time.
    const std::uint64_t version = GameObject::structureVersion();
    if (nameIndexVersion_ != version) {
        if (nameAskedVersion_ != version) {
            nameAskedVersion_ = version;
            for (const auto& go : objects_) {
                if (live(go.get()) && go->name() == name) return go.get();
            }
            return nullptr;
        }
        nameIndex_.clear();
        // Inactive objects are indexed too, and liveness is tested at each lookup. Objects that
        // share a name keep their objects_ order, so the index and the scan give the same answer.
        for (const auto& go : objects_) nameIndex_[go->name()].push_back(go.get());
        nameIndexVersion_ = version;
    }
    const auto it = nameIndex_.find(name);
    if (it == nameIndex_.end()) return nullptr;
    for (GameObject* go : it->second) {
        if (live(go)) return go;
    }
    return nullptr;
}

// A plain scan without an index, so its cost grows with the number of objects on each call. The
// first match in objects_ order wins.
GameObject* SceneManager::FindWithTag(const std::string& tag) const {
    for (const auto& go : objects_) {
        if (!go->IsPendingDestroy() && go->activeInHierarchy() && go->tag() == tag) return go.get();
    }
    return nullptr;
}

std::vector<GameObject*> SceneManager::FindGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (const auto& go : objects_) {
        if (!go->IsPendingDestroy() && go->activeInHierarchy() && go->tag() == tag) out.push_back(go.get());
    }
    return out;
}

// Empties the manager, including the build list and persistent objects. The listener stays
// installed and sceneHandle_ keeps its value, so later loads go on counting from there.
void SceneManager::ResetForTests() {
    // Drop without callbacks: tests start from nothing.
    wakeBatchDepth_++;
    // The open batch makes activations raised while the objects go land in the queue, which is
    // then cleared without waking anything.
    objects_.clear();
    LifecycleAccess::StructureChanged();
    wakeBatchDepth_--;
    deferredActivations_.clear();
    pendingDestroy_.clear();
    pendingComponentDestroy_.clear();
    pendingLoad_.reset();
    templates_ = json::object();
    persistentTemplates_ = json::object();
    activeSceneName_.clear();
    activeSceneIndex_ = -1;
    build_.clear();
    buildJson_ = json();
}

}  // namespace engine
