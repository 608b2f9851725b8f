#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Team::Model::Response {

// The list replies: a bare JSON array of records, each read leniently with
// R::FromJson; a null entry stays an absent (null) record. Self is the list record
// itself, so that its FromJson gives that type.
//
// Unlike a record's members, the reply's own shape is not read leniently: a top-level
// value that is not an array, or an entry that is neither an object nor null, throws
// std::invalid_argument, and the request reports the reply as unreadable.
template <typename Self, typename R>
class RecordList : public std::vector<std::shared_ptr<R>> {
public:
    static Self FromJson(const nlohmann::json& json) {
        if (!json.is_array()) {
            throw std::invalid_argument(std::string("a list reply must be a JSON array, not ") + json.type_name());
        }
        Self list;
        list.reserve(json.size());
        for (const nlohmann::json& entry : json) {
            if (entry.is_null()) {
                list.push_back(nullptr);
            } else if (entry.is_object()) {
                list.push_back(std::make_shared<R>(R::FromJson(entry)));
            } else {
                throw std::invalid_argument(std::string("a list reply's entry must be an object or null, not ") +
                                            entry.type_name());
            }
        }
        return list;
    }
};

}  // namespace QuorvaneSocial::Team::Model::Response
