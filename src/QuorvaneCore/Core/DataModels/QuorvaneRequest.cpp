#include "QuorvaneCore/Core/DataModels/QuorvaneRequest.h"

#include <utility>

#include "QuorvaneCore/Core/DataModels/BaseData.h"

QuorvaneRequest::QuorvaneRequest(std::string url, const BaseData& record)
    : url(std::move(url)),
      // Parameters come from anywhere in the game: text that is not valid UTF-8 is
      // replaced rather than letting the dump throw.
      data(record.ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) {}
