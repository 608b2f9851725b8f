/*
 * Reads one phase of a war from JSON, passing both sides' nested standings through the same reader
 * as the plain values.
 */
#include "QuorvaneSocial/Team/War/Model/WarPhase.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::War::Model {

using platform::json_read::Read;

WarPhase WarPhase::FromJson(const nlohmann::json& json) {
    WarPhase phase;
    Read(json, "phase", phase.Phase);
    Read(json, "phase_ends_at", phase.PhaseEndsAt);
    Read(json, "mine", phase.Mine);
    Read(json, "enemy", phase.Enemy);
    return phase;
}

}  // namespace QuorvaneSocial::Team::War::Model
