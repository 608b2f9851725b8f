/*
 * Defines a cached score as a plain value together with its std::hash, so entries can be kept in
 * unordered containers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace QuorvaneSocial::Tournament::Model {

// A score kept on the device for a tournament run; a value: equal when all five
// members are.
class CachedScoreEntry {
public:
    int Score = 0;
    int TournamentId = 0;
    int ScheduleId = 0;
    std::int64_t Date = 0;
    bool Online = false;

    bool operator==(const CachedScoreEntry&) const = default;
};

}  // namespace QuorvaneSocial::Tournament::Model

// A new member joins the defaulted equality by itself but must be added here by hand to take part
// in the hash.
template <>
struct std::hash<QuorvaneSocial::Tournament::Model::CachedScoreEntry> {
    std::size_t operator()(const QuorvaneSocial::Tournament::Model::CachedScoreEntry& entry) const noexcept {
        std::size_t seed = 0;
        const auto combine = [&seed](std::size_t value) {
            // The shifts make the order of the calls count, so swapped tournament and schedule ids
            // normally hash differently.
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        combine(std::hash<int>{}(entry.Score));
        combine(std::hash<int>{}(entry.TournamentId));
        combine(std::hash<int>{}(entry.ScheduleId));
        combine(std::hash<std::int64_t>{}(entry.Date));
        combine(std::hash<bool>{}(entry.Online));
        return seed;
    }
};
