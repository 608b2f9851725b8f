#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Team::Model {

// One stat of a player or team member.
class MemberStat {
public:
    std::optional<std::string> Name;
    std::optional<std::string> StatMetaId;
    std::int64_t ScheduleId = 0;
    std::int64_t Value = 0;

    static MemberStat FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Team::Model
