/*
 * Holds the current level in memory and mirrors it to a stored JSON text. The constructor loads
 * that record; SetCurrentLevel replaces the copy, stores and saves it, and only then hands it to
 * the level events, so they run after the record is written.
 */
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"

#include <memory>

#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/PlayerPrefs.h"

namespace {

std::unique_ptr<MonitoringUtils>& Slot() {
    static std::unique_ptr<MonitoringUtils> instance;
    return instance;
}

}  // namespace

MonitoringUtils& MonitoringUtils::GetInstance() {
    std::unique_ptr<MonitoringUtils>& slot = Slot();
    if (!slot) slot.reset(new MonitoringUtils());
    return *slot;
}

void MonitoringUtils::ResetForTests() { Slot().reset(); }

MonitoringUtils::MonitoringUtils()
    : currentLevel_(QuorvaneLevel::FromJsonText(engine::PlayerPrefs::GetString(CurrentLevelKey, ""))) {}

void MonitoringUtils::SetCurrentLevel(int currentLevel, const std::string& originalLevelId) {
    currentLevel_ = QuorvaneLevel{currentLevel, originalLevelId, Utils::Timestamp()};
    // An indent of -1 writes a single line. The replace handler swaps invalid UTF-8 in the level
    // id for a replacement character, where the default handler would throw.
    engine::PlayerPrefs::SetString(CurrentLevelKey,
                                   currentLevel_.ToJson().dump(-1, ' ', false,
                                                               nlohmann::ordered_json::error_handler_t::replace));
    engine::PlayerPrefs::Save();
    QuorvaneServices::LevelEvents()->SendLevelEvents(currentLevel_);
}
