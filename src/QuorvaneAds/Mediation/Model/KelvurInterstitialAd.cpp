/*
 * Moves an interstitial placement record through its stages. Each operation hands the shared Step
 * helper an event type, a result and a firing mode, passing nullopt where it has no value to give.
 * Fire then sends whatever the record holds at that moment.
 */
#include "QuorvaneAds/Mediation/Model/KelvurInterstitialAd.h"

#include <fmt/format.h>

#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneAds/Mediation/Model/PlacementRecord.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

using Record = KelvurInterstitialAd;
using Type = KelvurInterstitialAd::InterstitialAdEventType;
using Result = KelvurInterstitialAd::InterstitialAdResult;
using placement_record::Firing;
using placement_record::Step;

std::shared_ptr<Record> Record::RefreshAd() { return placement_record::NewPlacement<Record>(); }

Record& Record::ShowCalled(Record& record, InterstitialAdSource source) {
    // Stored before Step, because the event sends this text: InLevel goes out as "in_level".
    record._source = Utils::GetEnumMemberValue(source);
    return Step(record, "ShowCalled", Type::TypeShowCalled, std::nullopt, Firing::ThenLog);
}

Record& Record::VideoFailedToPlay(Record& record) {
    return Step(record, "VideoFailedToPlay", Type::ShowFailed, Result::ShowFailed, Firing::AfterLog);
}

// Has a result but no event type of its own, and asks for no firing.
Record& Record::VideoFailedToLoad(Record& record) {
    return Step(record, "VideoFailedToLoad", std::nullopt, Result::LoadFailed, Firing::None);
}

Record& Record::VideoAdReady(Record& record, const Ilrd& ilrd) {
    record.mediation_info = ilrd.MediationInfo();
    return Step(record, "VideoAdReady", std::nullopt, std::nullopt, Firing::None);
}

Record& Record::VideoShown(Record& record) {
    return Step(record, "VideoShown", Type::TypeShowCalled, Result::Success, Firing::None);
}

Record& Record::Impression(Record& record) {
    return Step(record, "Impression", Type::TypeImpression, Result::Success, Firing::None);
}

Record& Record::VideoClosed(Record& record) {
    return Step(record, "VideoClosed", Type::Closed, Result::Success, Firing::AfterLog);
}

// Leaves out mediation_info, so the text does not show which ad was loaded.
std::string Record::ToString() const {
    return fmt::format("{0}: {1}, {2}: {3}, {4}: {5}, {6}: {7}", "_source", _source, "adUuid", adUuid, "_eventType",
                       _eventType, "_result", _result);
}

// The level is read at sending time, not stored in the record, so two events of one placement can
// carry different levels.
void Record::Fire() const {
    Quorvane::InterstitialEvent(_eventType, MonitoringUtils::GetInstance().GetCurrentLevel(), _source, adUuid, _result,
                                mediation_info);
}
