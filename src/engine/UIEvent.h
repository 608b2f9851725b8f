#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace engine {

// Named handlers that scene files bind to UI events, since there is no editor to drag
// a method onto a button. The game registers each callable method once at start-up,
// before any scene loads:
//   UIActions::Register<GameplayController>("GameplayController.SpawnUpgrader",
//                                           &GameplayController::SpawnUpgrader);
// and a scene says {"onClick": [{"target": "GameController", "call":
// "GameplayController.SpawnUpgrader"}]}. The call goes to the first component of that
// class on the target object.
class UIActions {
public:
    // The value is the event's argument: 0 for a click, 0/1 for a toggle, the slider value.
    using Action = std::function<void(GameObject& target, double value)>;

    static void Register(const std::string& name, Action action);
    template <typename T>
    static void Register(const std::string& name, void (T::*method)());
    template <typename T>
    static void Register(const std::string& name, void (T::*method)(bool));
    template <typename T>
    static void Register(const std::string& name, void (T::*method)(int));
    template <typename T>
    static void Register(const std::string& name, void (T::*method)(float));

    static bool Has(const std::string& name);
    // Calls the action on the target; false (with a logged warning) when the action is
    // unknown or its component is not on the target.
    static bool Call(const std::string& name, GameObject& target, double value);
    static void ResetForTests();

private:
    template <typename T, typename F>
    static void RegisterOn(const std::string& name, F call);
    static void WarnMissingComponent(const std::string& name, const GameObject& target);
};

// A call bound in a scene file: an action on an object named there. The object is
// looked up by name on first use (active objects of the loaded scenes), then kept.
struct PersistentCall {
    std::string targetName;
    std::string action;
    Ref<GameObject> target;
};

// The listener list of a UI control. Listeners run in the order added, after the
// calls bound in the scene file. Invoke works on a copy, so a listener added or
// removed while it runs takes effect at the next Invoke. A listener that throws is
// logged and the others still run.
template <typename... Args>
class UIEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    // Returns the token that RemoveListener takes; never 0.
    Token AddListener(Handler handler) {
        listeners_.push_back({++nextToken_, std::move(handler)});
        return nextToken_;
    }
    bool RemoveListener(Token token) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->token == token) {
                listeners_.erase(it);
                return true;
            }
        }
        return false;
    }
    // Removes the listeners added in code; calls bound in the scene file stay.
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

    void AddPersistentCall(std::string targetName, std::string action) {
        persistent_.push_back({std::move(targetName), std::move(action), {}});
    }
    const std::vector<PersistentCall>& persistentCalls() const { return persistent_; }

    void Invoke(Args... args);

private:
    struct Listener {
        Token token;
        Handler handler;
    };
    std::vector<Listener> listeners_;
    std::vector<PersistentCall> persistent_;
    Token nextToken_ = 0;
};

namespace detail {
// Runs a listener, logging what it throws instead of unwinding into the frame.
void GuardedCall(const std::function<void()>& call, const char* what);
// Resolves and calls one bound call.
void InvokePersistent(PersistentCall& call, double value);

template <typename... Args>
double ActionValue(const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return 0.0;
    } else {
        return static_cast<double>(std::get<0>(std::tie(args...)));
    }
}
}  // namespace detail

template <typename... Args>
void UIEvent<Args...>::Invoke(Args... args) {
    const double value = detail::ActionValue(args...);
    for (auto& call : persistent_) detail::InvokePersistent(call, value);
    const auto snapshot = listeners_;
    for (const auto& l : snapshot) {
        detail::GuardedCall([&] { l.handler(args...); }, "a UI listener");
    }
}

template <typename T, typename F>
void UIActions::RegisterOn(const std::string& name, F call) {
    Register(name, [name, call](GameObject& target, double value) {
        T* component = target.GetComponent<T>();
        if (component == nullptr) {
            WarnMissingComponent(name, target);
            return;
        }
        call(*component, value);
    });
}

template <typename T>
void UIActions::Register(const std::string& name, void (T::*method)()) {
    RegisterOn<T>(name, [method](T& c, double) { (c.*method)(); });
}
template <typename T>
void UIActions::Register(const std::string& name, void (T::*method)(bool)) {
    RegisterOn<T>(name, [method](T& c, double v) { (c.*method)(v != 0.0); });
}
template <typename T>
void UIActions::Register(const std::string& name, void (T::*method)(int)) {
    RegisterOn<T>(name, [method](T& c, double v) { (c.*method)(static_cast<int>(v)); });
}
template <typename T>
void UIActions::Register(const std::string& name, void (T::*method)(float)) {
    RegisterOn<T>(name, [method](T& c, double v) { (c.*method)(static_cast<float>(v)); });
}

}  // namespace engine
