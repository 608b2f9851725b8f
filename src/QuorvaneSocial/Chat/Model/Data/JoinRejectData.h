/*
 * Adds only a typed factory to ChatActionData, keeping rejections distinct from accepts.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Data/ChatActionData.h"

class JoinRejectData : public ChatActionData {
public:
    static JoinRejectData FromJson(const nlohmann::json& json);
};
