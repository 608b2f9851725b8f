/*
 * Builds the help request record from its JSON object, pairing each wire key with the field that
 * takes its value.
 */
#include "QuorvaneSocial/Chat/Model/Data/HelpRequestData.h"

#include "platform/JsonRead.h"

HelpRequestData HelpRequestData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    HelpRequestData record;
    Read(json, "requested", record.Requested);
    Read(json, "received", record.Received);
    Read(json, "senders", record.Senders);
    return record;
}
