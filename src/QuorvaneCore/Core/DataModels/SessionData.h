#pragma once

#include <cstdint>
#include <memory>

#include "QuorvaneCore/Core/DataModels/BaseData.h"

// One play session of the SDK; its id is the Unix ms at which it was created.
class SessionData : public BaseData {
public:
    std::int64_t start_time = 0;
    std::int64_t end_time = 0;

    // A session starting now, filled for itself.
    static std::shared_ptr<SessionData> CreateSessionData();
    std::int64_t GetSessionID() const { return start_time; }

    nlohmann::ordered_json ToJson() const override;
};
