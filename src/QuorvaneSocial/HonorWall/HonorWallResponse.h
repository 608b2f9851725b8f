#pragma once

#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/HonorWall/Honor.h"

namespace QuorvaneSocial::HonorWall {

// The reply of the honor fetch: the body is a bare JSON array of honors. Anything else
// fails to read (std::invalid_argument), which the request reports as an error; entries
// that are not objects are passed over.
class HonorWallResponse : public std::vector<Honor> {
public:
    static HonorWallResponse FromJson(const nlohmann::json& json) {
        if (!json.is_array()) throw std::invalid_argument("The honor wall reply is not a list");
        HonorWallResponse honors;
        honors.reserve(json.size());
        for (const nlohmann::json& item : json) {
            if (item.is_object()) honors.push_back(Honor::FromJson(item));
        }
        return honors;
    }
};

}  // namespace QuorvaneSocial::HonorWall
