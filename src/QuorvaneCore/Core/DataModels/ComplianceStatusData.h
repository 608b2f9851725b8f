#pragma once

#include "QuorvaneCore/Core/DataModels/BaseData.h"

// The player's answer to a privacy prompt (the sale of data, or ad consent), as the
// backend takes it.
class ComplianceStatusData : public BaseData {
public:
    bool accepted = false;

    nlohmann::ordered_json ToJson() const override;
};
