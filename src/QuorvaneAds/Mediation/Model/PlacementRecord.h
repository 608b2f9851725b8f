#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Ulid.h"

// What the two placement records (KelvurInterstitialAd, KelvurRewardedAd) share: how a
// placement starts, and how one operation changes the record, logs it under the
// record's tag and fires it.
namespace placement_record {

enum class Firing { None, ThenLog, AfterLog };

template <typename Record>
std::shared_ptr<Record> NewPlacement() {
    QuorvaneLog::Log(Record::Tag, "RefreshAd");
    auto record = std::make_shared<Record>();
    record->adUuid = Ulid::NewUlid();
    return record;
}

// Sets the event type and result that are given (the others stay), then logs
// "<operation> <record text>" and fires as asked.
template <typename Record>
Record& Step(Record& record, const char* operation, std::optional<const char*> eventType, std::optional<int> result,
             Firing firing) {
    if (eventType) record._eventType = *eventType;
    if (result) record._result = *result;
    if (firing == Firing::ThenLog) record.Fire();
    QuorvaneLog::Log(Record::Tag, std::string(operation) + " " + record.ToString());
    if (firing == Firing::AfterLog) record.Fire();
    return record;
}

}  // namespace placement_record
