/*
 * Names the two board scopes, with explicit values 0 and 1.
 */
#pragma once

namespace QuorvaneSocial::Leaderboard::Model {

enum class LeaderboardType { Global = 0, Local = 1 };

}  // namespace QuorvaneSocial::Leaderboard::Model
