#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/DataModels/BaseData.h"

namespace QuorvaneSocial::Tournament::Model {

// The body of the list, my-tournaments, results and init requests: the common fields of
// the SDK core's current session and "quorvane_id" (the user id), with no "request_id".
class GeneralTournamentRequest : public BaseData {
public:
    GeneralTournamentRequest();

    std::optional<std::string> quorvaneId;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Tournament::Model
