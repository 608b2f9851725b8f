#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentAndScheduleId.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

// The states of several runs at once. Nothing in this SDK sends it yet.
class TournamentStatesRequest {
public:
    std::vector<TournamentAndScheduleId> tournamentScheduleIds;

    nlohmann::ordered_json ToJson() const {
        return {{"tournament_schedule_ids", platform::json_write::List(tournamentScheduleIds)}};
    }
};

}  // namespace QuorvaneSocial::Tournament::Model
