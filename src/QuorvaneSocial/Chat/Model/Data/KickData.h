/*
 * Gives kicks a type of their own over the fields of ChatActionData.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Data/ChatActionData.h"

class KickData : public ChatActionData {
public:
    static KickData FromJson(const nlohmann::json& json);
};
