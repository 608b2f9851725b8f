/*
 * Reads an objective from JSON and writes it back under the same six keys; TeamStat holds two
 * lists of these.
 */
#include "QuorvaneSocial/Team/Model/Objective.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model {

using platform::json_read::Read;
using platform::json_write::Text;

// Starts from the defaults in the class, so a member that Read leaves alone stays 0 or absent.
Objective Objective::FromJson(const nlohmann::json& json) {
    Objective objective;
    Read(json, "id", objective.Id);
    Read(json, "name", objective.Name);
    Read(json, "description", objective.Description);
    Read(json, "value", objective.Value);
    Read(json, "goal", objective.Goal);
    Read(json, "end_date", objective.EndDate);
    return objective;
}

nlohmann::ordered_json Objective::ToJson() const {
    return {{"id", Text(Id)},  {"name", Text(Name)}, {"description", Text(Description)},
            {"value", Value},  {"goal", Goal},       {"end_date", EndDate}};
}

}  // namespace QuorvaneSocial::Team::Model
