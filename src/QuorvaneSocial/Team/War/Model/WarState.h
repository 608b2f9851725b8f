#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/WarPhase.h"

namespace QuorvaneSocial::Team::War::Model {

// A UTC instant in 100 ns ticks, from 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.9999999Z.
using UtcTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using UtcDateTime = std::chrono::time_point<std::chrono::system_clock, UtcTicks>;

// Where a team war stands for the player's team. The dates are ISO-8601 texts as the
// backend sends them; EndDateUtc and StartDateUtc are their instants (never written).
class WarState {
public:
    std::optional<std::string> EndDate;
    std::optional<std::string> Phase1StartDate;
    std::optional<std::string> MyTeamId;
    std::optional<std::string> EnemyTeamId;
    std::vector<WarPhase> Phases;
    std::optional<std::string> Outcome;

    // What a date that is absent or does not read gives: 0001-01-01T00:00:00Z (not the
    // Unix epoch).
    static constexpr UtcDateTime MinValue =
        UtcDateTime(std::chrono::sys_days(std::chrono::year(1) / 1 / 1).time_since_epoch());

    UtcDateTime EndDateUtc() const { return ParseUtc(EndDate); }
    UtcDateTime StartDateUtc() const { return ParseUtc(Phase1StartDate); }
    // An outcome is known: present, not empty and not "unfinished".
    bool IsFinished() const;

    // "YYYY-MM-DD", optionally followed by "T" or a blank and "hh:mm[:ss[.fraction]]",
    // then "Z", "+hh:mm", "-hh:mm" or nothing (UTC); blanks around it are allowed. An
    // offset is taken off, so the result is UTC. MinValue when the text is absent, does
    // not read or names an instant outside the range.
    static UtcDateTime ParseUtc(const std::optional<std::string>& text);

    static WarState FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::War::Model
