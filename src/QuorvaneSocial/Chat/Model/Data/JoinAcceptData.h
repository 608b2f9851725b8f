/*
 * Gives join accepts their own type, adding no fields to ChatActionData.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Data/ChatActionData.h"

class JoinAcceptData : public ChatActionData {
public:
    static JoinAcceptData FromJson(const nlohmann::json& json);
};
