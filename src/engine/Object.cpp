/*
 * Runs the tree of scene objects: world poses, activity through the hierarchy, and the wake,
 * enable and disable calls components get. Moves only mark poses as forgotten down the tree, and
 * the next read works them out again from the nearest kept ancestor. Activity changes go in two
 * steps: RefreshActive settles the flags of the whole subtree, then PropagateActive compares them
 * with the state before and notifies components through the current listener. Callbacks may change
 * the tree while this runs, so flags are written before the calls and lists are copied.
 */
#include "engine/Object.h"

#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Routine.h"

#include <algorithm>
#include <atomic>

namespace engine {

namespace {
// Starts at 1 and is atomic, so objects made on different threads still get distinct indices.
std::atomic<std::uint64_t> g_nextCreationIndex{1};

// Without a world, activation is delivered at once: wake on first activation, then enable.
class ImmediateLifecycle final : public LifecycleListener {
public:
    void ComponentActivated(Component& component) override {
        if (!component.awoken()) {
            // Marked before the call, so an activation raised from inside Awake does not wake the
            // component a second time.
            MarkAwoken(component);
            component.Awake();
            // Awake may have deactivated the object or the component.
            if (!component.isActiveAndEnabled()) return;
        }
        // Set before OnEnable, so a component that disables itself inside that callback still gets
        // the matching OnDisable.
        MarkEnabled(component, true);
        component.OnEnable();
    }
    void ComponentDeactivated(Component& component) override {
        // Cleared first, so switching the object off again from inside OnDisable finds nothing
        // left to deliver.
        MarkEnabled(component, false);
        component.OnDisable();
    }
    static void MarkAwoken(Component& c);
    static void MarkEnabled(Component& c, bool on);
};

ImmediateLifecycle g_immediate;
LifecycleListener* g_listener = nullptr;

void ImmediateLifecycle::MarkAwoken(Component& c) { LifecycleAccess::SetAwoken(c); }
void ImmediateLifecycle::MarkEnabled(Component& c, bool on) { LifecycleAccess::SetEnabledCalled(c, on); }
}  // namespace

// The listener is not owned and must outlive its registration; null brings back the immediate
// delivery.
void SetLifecycleListener(LifecycleListener* listener) { g_listener = listener; }
LifecycleListener* GetLifecycleListener() { return g_listener ? g_listener : &g_immediate; }

// ---- Transform ----

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

Transform* Transform::Find(const std::string& childName) const {
    for (Transform* child : children_) {
        if (child->gameObject()->name() == childName) return child;
    }
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_ != nullptr) t = t->parent_;
    return t;
}

// A null argument gives false, since the walk ends before comparing against null.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t != nullptr; t = t->parent_) {
        if (t == other) return true;
    }
    return false;
}

void Transform::DetachFromParent() {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->children_;
    // The remaining siblings keep their order, so the indices after the removed one drop by one.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    ++hierarchyVersion_;
    Moved();
}

void Transform::ForgetPose() {
    // One scratch list for the main thread's transforms: this runs on every move.
    static std::vector<Transform*> open;
    open.clear();
    open.push_back(this);
    while (!open.empty()) {
        Transform* t = open.back();
        open.pop_back();
        if (!t->poseKept_) continue;  // and so is nothing under it
        t->poseKept_ = false;
        // Two moves with no pose read between them raise the version once, since the second finds
        // nothing kept.
        ++t->poseVersion_;
        for (Transform* child : t->children_) open.push_back(child);
    }
}

void Transform::KeepPose() const {
    // Worked out from the top down, each from its parent's, exactly as it would be
    // without keeping.
    static std::vector<const Transform*> chain;
    chain.clear();
    // Collects from this transform upwards and stops at the first kept ancestor. With a kept root,
    // then A, then B below it, asking B gathers B, A; the reversed loop below works out A first,
    // so B can use its result.
    for (const Transform* t = this; t != nullptr && !t->poseKept_; t = t->parent_) chain.push_back(t);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform* t = *it;
        if (const Transform* p = t->parent_) {
            t->worldPosition_ = p->TransformPoint(t->localPosition_);
            // The parent's kept fields are read directly, which is valid only because the parent
            // is either kept already or was handled one step earlier.
            t->worldRotation_ = (p->worldRotation_ * t->localRotation_).Normalized();
            t->worldScale_ = Vector3::Scale(p->worldScale_, t->localScale_);
        } else {
            t->worldPosition_ = t->localPosition_;
            t->worldRotation_ = t->localRotation_;
            t->worldScale_ = t->localScale_;
        }
        t->poseKept_ = true;
    }
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return true;
    // Refusing a descendant, or the transform itself, keeps the tree free of cycles; the walks up
    // to the root would otherwise never end.
    if (newParent != nullptr && newParent->IsChildOf(this)) return false;
    const bool wasActive = gameObject_->activeInHierarchy();
    // The world pose has to be read before detaching, as afterwards it would be worked out without
    // the old parent.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    DetachFromParent();
    parent_ = newParent;
    ++hierarchyVersion_;
    if (parent_ != nullptr) parent_->children_.push_back(this);
    Moved();
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
        auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
        // Divides the old world scale by the new parent's: 6 under a parent of 2 becomes 3. On an
        // axis where the parent's scale is 0 no local value can restore it, so the world value is
        // taken as it is.
        localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)};
        Moved();
    }
    // Flags first, callbacks second: PropagateActive returns at once if the flag still equals the
    // earlier state.
    gameObject_->RefreshActive();
    gameObject_->PropagateActive(wasActive);
    return true;
}

Vector3 Transform::position() const {
    if (!poseKept_) KeepPose();
    return worldPosition_;
}

Quaternion Transform::rotation() const {
    if (!poseKept_) KeepPose();
    return worldRotation_;
}

Vector3 Transform::lossyScale() const {
    if (!poseKept_) KeepPose();
    return worldScale_;
}

void Transform::SetPosition(const Vector3& worldPosition) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(worldPosition) : worldPosition;
    Moved();
}

void Transform::SetRotation(const Quaternion& worldRotation) {
    localRotation_ = parent_ ? (parent_->rotation().Inverse() * worldRotation).Normalized() : worldRotation.Normalized();
    Moved();
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    // Scale, then rotation, then offset, and on up through the parents. Without rotation, scale 2
    // and offset 1 turn local 3 into 7.
    Vector3 p = localRotation_ * Vector3::Scale(localScale_, local) + localPosition_;
    return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    // Undoes TransformPoint in reverse, outermost parent first: 7 less offset 1, divided by scale
    // 2, gives 3 again. An axis with scale 0 yields 0 instead of dividing.
    const Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    const Vector3 unrotated = localRotation_.Inverse() * (inParent - localPosition_);
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y), safeDiv(unrotated.z, localScale_.z)};
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
    const Vector3 dir = worldTarget - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it was.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

int Transform::GetSiblingIndex() const {
    // Transforms without a parent keep no sibling list here, so each reports 0.
    if (parent_ == nullptr) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void LifecycleAccess::DropForgottenChildren(GameObject& parent) {
    Transform& t = parent.transform_;
    // Completes ForgetDyingParent, which clears the child's link but leaves it in this list. One
    // pass removes all such children and keeps the order of the rest.
    std::erase_if(t.children_, [&t](const Transform* child) { return child->parent_ != &t; });
}

// ---- GameObject ----

GameObject::GameObject(std::string name)
    : name_(std::move(name)), creationIndex_(g_nextCreationIndex.fetch_add(1)), transform_(this) {}

GameObject::~GameObject() {
    // The world destroys children first; anything left is detached so no dangling links remain.
    transform_.DetachFromParent();
    // The links are cut by hand, since DetachFromParent would erase from the list being walked.
    // Each child becomes a root whose activity follows its own flag, and no callbacks are sent.
    for (Transform* child : transform_.children_) {
        child->parent_ = nullptr;
        ++Transform::hierarchyVersion_;
        child->Moved();
        child->gameObject_->RefreshActive();
    }
    transform_.children_.clear();
}

void GameObject::RefreshActive() {
    static std::vector<GameObject*> open;
    open.clear();
    open.push_back(this);
    while (!open.empty()) {
        // A parent's flag is written before its children are pushed, so each child reads a settled
        // value.
        GameObject* go = open.back();
        open.pop_back();
        const Transform* parent = go->transform_.parent_;
        const bool now = go->activeSelf_ && (parent == nullptr || parent->gameObject_->activeInHierarchy_);
        if (now == go->activeInHierarchy_) continue;  // then nothing under it changes either
        go->activeInHierarchy_ = now;
        for (Transform* child : go->transform_.children_) open.push_back(child->gameObject_);
    }
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    RefreshActive();
    PropagateActive(was);
}

void GameObject::PropagateActive(bool wasActiveInHierarchy) {
    const bool now = activeInHierarchy();
    // Also ends the recursion for a child whose state did not really change, such as one
    // re-parented by a callback.
    if (now == wasActiveInHierarchy || destroyed_) return;
    LifecycleListener* listener = GetLifecycleListener();
    // Copy: a callback may add components or re-parent children.
    const auto comps = components_;
    for (const auto& c : comps) {
        if (!c->enabled_) {
            // A disabled component gets no callbacks, but its routines live and die with the object.
            c->SetRoutinesEnabled(now);
            continue;
        }
        if (now) {
            // Asked again for each component, because an earlier callback in this loop may have
            // deactivated the object.
            if (activeInHierarchy()) listener->ComponentActivated(*c);
        } else if (LifecycleAccess::EnabledCalled(*c)) {
            listener->ComponentDeactivated(*c);
        }
    }
    const auto kids = transform_.children_;
    for (Transform* child : kids) {
        GameObject* go = child->gameObject();
        if (!go->activeSelf_) continue;  // its own state hides it either way
        go->PropagateActive(wasActiveInHierarchy);
    }
}

Component* GameObject::AddComponent(std::shared_ptr<Component> component) {
    Component* raw = component.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    ++structureVersion_;
    // Notified last, so Awake can already find the component through its object. The pointer
    // passed in must not be null.
    if (activeInHierarchy() && raw->enabled_) GetLifecycleListener()->ComponentActivated(*raw);
    return raw;
}

// ---- Component ----

const std::string& Component::name() const {
    // Static because a reference is returned and must stay valid after the call.
    static const std::string empty;
    return gameObject_ ? gameObject_->name() : empty;
}

const std::string& Component::tag() const {
    static const std::string empty;
    return gameObject_ ? gameObject_->tag() : empty;
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    if (gameObject_ == nullptr || !gameObject_->activeInHierarchy() || gameObject_->IsDestroyed()) {
        Console::Warning("Coroutine couldn't be started because the game object '" + name() + "' is inactive!");
        return {};
    }
    return engine::StartRoutine(*this, std::move(routine));
}

bool Component::StopCoroutine(RoutineHandle handle) { return engine::StopRoutine(handle); }

void Component::StopAllCoroutines() { engine::StopAllRoutines(*this); }

InvokeHandle Component::Invoke(std::function<void()> action, double seconds) {
    return engine::Invoke(*this, seconds, std::move(action));
}

void Component::CancelInvoke(InvokeHandle handle) { engine::CancelInvoke(handle); }

void Component::CancelAllInvokes() {
    // Without a running Application there is no scheduler to ask, and the call does nothing.
    if (Application* app = Application::Current()) app->GetScheduler().CancelAllInvokes(*this);
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // On an inactive object only the flag changes; PropagateActive reads it when the object
    // becomes active.
    if (gameObject_ == nullptr || !gameObject_->activeInHierarchy() || gameObject_->IsDestroyed()) return;
    if (enabled) {
        GetLifecycleListener()->ComponentActivated(*this);
    } else if (enabledCalled_) {
        GetLifecycleListener()->ComponentDeactivated(*this);
    }
}

}  // namespace engine
