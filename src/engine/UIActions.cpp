/*
 * Keeps the table of named UI actions and runs them for events. A call bound in a scene passes
 * through InvokePersistent, which finds the target, then GuardedCall, then UIActions::Call, so an
 * exception from the action ends as a logged error. The table is shared by the whole process and
 * has no lock.
 */
#include <exception>
#include <map>

#include "engine/Console.h"
#include "engine/SceneManager.h"
#include "engine/UIEvent.h"

namespace engine {

namespace {
std::map<std::string, UIActions::Action>& Actions() {
    static std::map<std::string, UIActions::Action> actions;
    return actions;
}
}  // namespace

// A name registered twice keeps the later action.
void UIActions::Register(const std::string& name, Action action) { Actions()[name] = std::move(action); }

bool UIActions::Has(const std::string& name) { return Actions().count(name) != 0; }

bool UIActions::Call(const std::string& name, GameObject& target, double value) {
    auto it = Actions().find(name);
    if (it == Actions().end()) {
        Console::Warning("UI action '" + name + "' is not registered");
        return false;
    }
    // Registering this same name again would overwrite the stored function while it runs; the copy
    // outlives that.
    const Action action = it->second;  // the action may register others
    action(target, value);
    return true;
}

void UIActions::WarnMissingComponent(const std::string& name, const GameObject& target) {
    Console::Warning("UI action '" + name + "': object '" + target.name() + "' has no component of its class");
}

void UIActions::ResetForTests() { Actions().clear(); }

namespace detail {

void GuardedCall(const std::function<void()>& call, const char* what) {
    try {
        call();
    } catch (const std::exception& e) {
        Console::Error(std::string("Exception in ") + what + ": " + e.what());
    } catch (...) {
        Console::Error(std::string("Unknown exception in ") + what);
    }
}

void InvokePersistent(PersistentCall& call, double value) {
    GameObject* target = call.target.get();
    // A target that is gone or marked for destruction is looked up again by name. When nothing is
    // found, null is stored and the next event searches again.
    if (target == nullptr || target->IsPendingDestroy()) {
        target = SceneManager::Instance().Find(call.targetName);
        call.target = target;
    }
    if (target == nullptr) {
        Console::Warning("UI action '" + call.action + "': no active object named '" + call.targetName + "'");
        return;
    }
    GuardedCall([&] { UIActions::Call(call.action, *target, value); }, call.action.c_str());
}

}  // namespace detail

}  // namespace engine
