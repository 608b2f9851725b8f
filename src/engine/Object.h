#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Math.h"
#include "engine/Scheduler.h"

namespace engine {

class GameObject;
class Component;
class Collider;
struct Collision;
struct PointerEventData;
class SceneFields;

// A non-owning reference to a scene object or component that reads as null once the
// target is destroyed, so a component never dereferences a dead neighbour.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target);
    T* get() const { return weak_.lock().get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    std::weak_ptr<T> weak_;
};

class Transform {
public:
    explicit Transform(GameObject* owner) : gameObject_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject* gameObject() const { return gameObject_; }
    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    Transform* Find(const std::string& childName) const;  // direct children by name
    Transform* root();

    // Re-parents; with worldPositionStays the world pose is kept. A null parent
    // detaches to the scene root. Parenting under a descendant is refused.
    bool SetParent(Transform* newParent, bool worldPositionStays = true);
    bool IsChildOf(const Transform* other) const;  // true for itself too

    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        Moved();
    }
    void SetLocalRotation(const Quaternion& q) {
        localRotation_ = q.Normalized();
        Moved();
    }
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        Moved();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) {
        localRotation_ = Quaternion::Euler(e);
        Moved();
    }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetPosition(const Vector3& worldPosition);
    void SetRotation(const Quaternion& worldRotation);
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(const Vector3& world) const { return rotation().Inverse() * world; }

    void Translate(const Vector3& worldDelta) { SetPosition(position() + worldDelta); }
    void Rotate(const Vector3& eulerDegrees) {
        localRotation_ = (localRotation_ * Quaternion::Euler(eulerDegrees)).Normalized();
        Moved();
    }
    void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Vector3::up());

    int GetSiblingIndex() const;

    // Rises whenever the world pose may have changed (its own local pose, an ancestor's,
    // or the parent), so whatever was worked out from the pose can tell it still holds.
    std::uint64_t poseVersion() const { return poseVersion_; }
    // Rises whenever any transform gets another parent (or loses it), so what was found
    // by walking up a hierarchy can tell it still holds.
    static std::uint64_t hierarchyVersion() { return hierarchyVersion_; }

private:
    friend class GameObject;
    friend class LifecycleAccess;
    void DetachFromParent();
    // The world pose is kept once worked out, until this or an ancestor moves. A kept
    // pose always has kept ancestors, so forgetting stops at the first forgotten one
    // and a still hierarchy costs nothing per frame.
    void Moved() {
        if (poseKept_) ForgetPose();
    }
    void ForgetPose();
    void KeepPose() const;

    GameObject* gameObject_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    mutable bool poseKept_ = false;
    mutable Vector3 worldPosition_;
    mutable Quaternion worldRotation_;
    mutable Vector3 worldScale_;
    std::uint64_t poseVersion_ = 0;
    static inline std::uint64_t hierarchyVersion_ = 0;
};

// Layers are numbered 0..31, as masks select them by bit.
using LayerMask = std::uint32_t;

class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    explicit GameObject(std::string name = "GameObject");
    virtual ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    // Renaming counts as a change of the object world: finds by name keep an index.
    void SetName(std::string name) {
        name_ = std::move(name);
        ++structureVersion_;
    }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer < 0 ? 0 : (layer > 31 ? 31 : layer); }

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }

    bool activeSelf() const { return activeSelf_; }
    // Kept up to date by every change of activity or parent, so asking is free.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Enables or disables components of the affected subtree (engine lifecycle rules).
    void SetActive(bool active);

    // Creation order across the process, for finds that must be reproducible.
    std::uint64_t creationIndex() const { return creationIndex_; }
    bool IsDestroyed() const { return destroyed_; }
    bool IsPendingDestroy() const { return pendingDestroy_; }

    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args);
    Component* AddComponent(std::shared_ptr<Component> component);

    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    // Searches this object, then its children depth first.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // Searches this object, then its parents.
    template <typename T>
    T* GetComponentInParent() const;

    // Rises whenever a component is added to any object, the world's object list or a
    // component list changes otherwise, or an object is renamed, so lookups by component
    // type or by name can keep what they found until then.
    static std::uint64_t structureVersion() { return structureVersion_; }

    // Hooks for the object world (scene manager): which list the object is in.
    int sceneHandle() const { return sceneHandle_; }
    void SetSceneHandle(int handle) { sceneHandle_ = handle; }

private:
    friend class LifecycleAccess;
    friend class Transform;
    void PropagateActive(bool wasActiveInHierarchy);
    // Works activeInHierarchy out again for this object and what lies under it.
    void RefreshActive();

    static inline std::uint64_t structureVersion_ = 0;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
    int sceneHandle_ = 0;
    std::uint64_t creationIndex_;
    Transform transform_;
    std::vector<std::shared_ptr<Component>> components_;
};

// Base of every behaviour attached to a scene object. The engine calls the virtual
// callbacks; a component overrides only what it needs.
//
// A component owns its routines and delayed calls. Routines stop when its object is
// deactivated or it is destroyed (disabling only the component leaves them running, as
// game code expects); delayed calls are cancelled only when it is destroyed, so one set
// on a hidden object still fires. Nothing ever runs into a dead component.
class Component : public std::enable_shared_from_this<Component>, public RoutineOwner {
public:
    ~Component() override = default;

    // Routines and delayed calls owned by this component (on the live Application).
    RoutineHandle StartCoroutine(Routine routine);
    bool StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();
    InvokeHandle Invoke(std::function<void()> action, double seconds);
    void CancelInvoke(InvokeHandle handle);
    void CancelAllInvokes();

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& tag) const { return gameObject_ && gameObject_->CompareTag(tag); }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

    template <typename T>
    T* GetComponent() const {
        return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
    }

    // Engine callbacks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    // The program lost (false) or regained (true) the player's attention: losing it
    // comes as OnApplicationFocus(false) then OnApplicationPause(true), coming back as
    // OnApplicationPause(false) then OnApplicationFocus(true).
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnPointerDown(const PointerEventData& /*data*/) {}
    virtual void OnDrag(const PointerEventData& /*data*/) {}
    virtual void OnPointerUp(const PointerEventData& /*data*/) {}

    // Reads the editor-set fields of a scene file; called once after every object and
    // component of the scene exists, before any wakes.
    virtual void Deserialize(SceneFields& /*fields*/) {}

    // Lifecycle bookkeeping kept by the engine.
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

    // The per-frame callbacks the component's type overrides (all of them when its type
    // was not known where it was made), so the world skips calls into empty defaults.
    enum FrameCallback : std::uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kAllFrameCallbacks = 7 };
    std::uint8_t frameCallbacks() const { return frameCallbacks_; }

private:
    friend class GameObject;
    friend class LifecycleAccess;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
    std::uint8_t frameCallbacks_ = kAllFrameCallbacks;
};

// What FrameCallbacks T overrides. A name T hides or overloads counts as overridden.
template <typename T>
constexpr std::uint8_t FrameCallbacksOf() {
    std::uint8_t bits = 0;
    if constexpr (!requires { &T::FixedUpdate; }) {
        bits |= Component::kFixedUpdate;
    } else if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) {
        bits |= Component::kFixedUpdate;
    }
    if constexpr (!requires { &T::Update; }) {
        bits |= Component::kUpdate;
    } else if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) {
        bits |= Component::kUpdate;
    }
    if constexpr (!requires { &T::LateUpdate; }) {
        bits |= Component::kLateUpdate;
    } else if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) {
        bits |= Component::kLateUpdate;
    }
    return bits;
}

// Lifecycle notifications from objects to whoever runs the world. The scene manager
// installs one; without it (plain unit tests) components get the immediate calls.
class LifecycleListener {
public:
    virtual ~LifecycleListener() = default;
    // A component became active and enabled (or inactive/disabled).
    virtual void ComponentActivated(Component& component) = 0;
    virtual void ComponentDeactivated(Component& component) = 0;
};
void SetLifecycleListener(LifecycleListener* listener);
LifecycleListener* GetLifecycleListener();

// The engine's own access to lifecycle flags, for the world that runs objects.
class LifecycleAccess {
public:
    static void SetAwoken(Component& c) { c.awoken_ = true; }
    static void SetStarted(Component& c) { c.started_ = true; }
    static void SetEnabledCalled(Component& c, bool on) { c.enabledCalled_ = on; }
    static void SetFrameCallbacks(Component& c, std::uint8_t bits) { c.frameCallbacks_ = bits; }
    static bool EnabledCalled(const Component& c) { return c.enabledCalled_; }
    static void SetPendingDestroy(GameObject& go) { go.pendingDestroy_ = true; }
    static void SetDestroyed(GameObject& go) { go.destroyed_ = true; }
    static std::vector<std::shared_ptr<Component>>& Components(GameObject& go) { return go.components_; }
    // The world changed its object list or removed a component.
    static void StructureChanged() { ++GameObject::structureVersion_; }
    // Destroying a subtree: a child of a parent that goes too only forgets its parent,
    // and the parent drops all such children at once, so a wide subtree goes in linear
    // time instead of one sibling-list search per child.
    static void ForgetDyingParent(GameObject& child) {
        child.transform_.parent_ = nullptr;
        ++Transform::hierarchyVersion_;
        child.transform_.Moved();
        child.RefreshActive();
    }
    static void DropForgottenChildren(GameObject& parent);
};

// ---- templates ----

template <typename T>
Ref<T>::Ref(T* target) {
    if (target == nullptr) return;
    if constexpr (std::is_base_of_v<Component, T>) {
        weak_ = std::shared_ptr<T>(target->Component::shared_from_this(), target);
    } else {
        weak_ = std::shared_ptr<T>(target->GameObject::shared_from_this(), target);
    }
}

template <typename T, typename... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    LifecycleAccess::SetFrameCallbacks(*component, FrameCallbacksOf<T>());
    T* raw = component.get();
    AddComponent(std::shared_ptr<Component>(std::move(component)));
    return raw;
}

template <typename T>
T* GameObject::GetComponent() const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children()) {
        if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_.children()) {
        for (T* t : child->gameObject()->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    }
    return out;
}

template <typename T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &transform_; t != nullptr; t = t->parent()) {
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    }
    return nullptr;
}

}  // namespace engine
