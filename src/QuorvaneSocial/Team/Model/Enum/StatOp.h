#pragma once

namespace QuorvaneSocial::Team::Model::Enum {

// How a stat update applies its value. On the wire as text (StatOpJsonConverter).
enum class StatOp : int {
    Incr = 0,
    Set = 1,
};

}  // namespace QuorvaneSocial::Team::Model::Enum
