#include "Scripts/GameComponents.h"

void RegisterGameComponents(engine::ComponentRegistry& registry) {
    (void)registry;
}
