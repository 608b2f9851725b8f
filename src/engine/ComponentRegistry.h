#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

// Creates components by the type names scene files use. Registration is explicit
// (each layer has a Register...Components function) because static-initialiser
// registration is dropped by the linker for unreferenced objects of a static library.
class ComponentRegistry {
public:
    using Factory = std::function<std::shared_ptr<Component>()>;

    static ComponentRegistry& Instance();

    template <typename T>
    void Register(const std::string& typeName) {
        factories_[typeName] = [] {
            auto component = std::make_shared<T>();
            LifecycleAccess::SetFrameCallbacks(*component, FrameCallbacksOf<T>());
            return component;
        };
    }
    void Register(const std::string& typeName, Factory factory) { factories_[typeName] = std::move(factory); }

    bool Has(const std::string& typeName) const { return factories_.count(typeName) != 0; }
    // Null when the type name is unknown.
    std::shared_ptr<Component> Create(const std::string& typeName) const;
    std::vector<std::string> Names() const;

private:
    std::map<std::string, Factory> factories_;
};

}  // namespace engine
