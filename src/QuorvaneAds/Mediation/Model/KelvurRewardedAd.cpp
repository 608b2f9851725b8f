/*
 * Fills in one rewarded ad's record step by step and reports it. The operations that take a record
 * change it in place and pass it to Step, which sets the event type and result, logs and, where
 * asked, calls Fire. Fields persist between operations, so the category, source and item from
 * ShowTapped go out again with a later failure or skip.
 */
#include "QuorvaneAds/Mediation/Model/KelvurRewardedAd.h"

#include <fmt/format.h>

#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneAds/Mediation/Model/PlacementRecord.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

using Record = KelvurRewardedAd;
using Type = KelvurRewardedAd::RewardedAdEventType;
using Result = KelvurRewardedAd::RewardedAdResult;
using placement_record::Firing;
using placement_record::Step;

std::shared_ptr<Record> Record::RefreshAd() { return placement_record::NewPlacement<Record>(); }

Record& Record::ShowTapped(Record& record, RewardedAdCategory category, RewardedAdSource source,
                           const std::string& item) {
    record._category = Utils::GetEnumMemberValue(category);
    record._source = Utils::GetEnumMemberValue(source);
    record._item = item;
    // Passing no result keeps the earlier value, which is -1 on a new record. The event goes out
    // before the log line is written.
    return Step(record, "ShowTapped", Type::Tapped, std::nullopt, Firing::ThenLog);
}

Record& Record::VideoShown(Record& record, const Ilrd& ilrd) {
    record.mediation_info = ilrd.MediationInfo();
    // Nothing is sent here; mediation_info stays on the record and goes out with the next
    // operation that fires.
    return Step(record, "VideoShown", Type::Tapped, Result::Success, Firing::None);
}

Record& Record::VideoFailedToPlay(Record& record) {
    return Step(record, "VideoFailedToPlay", Type::ShowFailed, Result::ShowFailed, Firing::AfterLog);
}

Record& Record::VideoSkipped(Record& record) {
    return Step(record, "VideoSkipped", Type::Skipped, Result::Success, Firing::AfterLog);
}

Record& Record::Impression(Record& record) {
    return Step(record, "Impression", Type::TypeImpression, Result::Success, Firing::None);
}

std::string Record::ToString() const {
    return fmt::format("{0}: {1}, {2}: {3}, {4}: {5}, {6}: {7}, {8}: {9}, {10}: {11}", "_category", _category,
                       "_source", _source, "_item", _item, "adUuid", adUuid, "_eventType", _eventType, "_result",
                       _result);
}

void Record::Fire() const {
    Quorvane::RewardedEvent(_eventType, MonitoringUtils::GetInstance().GetCurrentLevel(), _category, _source, _item,
                            adUuid, _result, mediation_info);
}
