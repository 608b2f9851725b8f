#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QuorvaneCore/Core/DataModels/BaseData.h"

// One change of an in-game currency as the backend takes it.
class TransactionData : public BaseData {
public:
    std::optional<std::string> type;
    std::int64_t amount = 0;
    std::int64_t final_amount = 0;
    std::optional<std::string> source;
    int level = 0;

    nlohmann::ordered_json ToJson() const override;
};
