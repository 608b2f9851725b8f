/*
 * Looks up factories by type name in one process-wide map and runs the match to make a component.
 */
#include "engine/ComponentRegistry.h"

namespace engine {

ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry registry;
    return registry;
}

std::shared_ptr<Component> ComponentRegistry::Create(const std::string& typeName) const {
    auto it = factories_.find(typeName);
    return it == factories_.end() ? nullptr : it->second();
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    // The map is ordered, so names come out sorted.
    for (const auto& [name, factory] : factories_) names.push_back(name);
    return names;
}

}  // namespace engine
