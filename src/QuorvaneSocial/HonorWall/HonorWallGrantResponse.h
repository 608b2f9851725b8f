#pragma once

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::HonorWall {

// The reply of a grant: any JSON, of which nothing is read.
class HonorWallGrantResponse {
public:
    static HonorWallGrantResponse FromJson(const nlohmann::json&) { return {}; }
};

}  // namespace QuorvaneSocial::HonorWall
