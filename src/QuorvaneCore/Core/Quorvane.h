#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QuorvaneCore/Core/DataModels/QuorvaneLevel.h"
#include "QuorvaneCore/Core/Params.h"
#include "engine/Routine.h"
#include "engine/StaticEvent.h"

// The SDK's analytics facade for the game, the ad mediation and the social SDK:
// custom and ad events, level started/completed/failed with the stored level
// bookkeeping, ad placement events, currency transactions, the rate-us request, and
// the in-game sound flag.
//
// Every event becomes a record queued on the SDK core. Without a core object the
// event is dropped with a warning (the core belongs in the first scene), while the
// level calls still keep their stored bookkeeping. Main thread only; nothing here
// throws.
class Quorvane {
public:
    static constexpr const char* LEVEL_STARTED = "level_started";
    static constexpr const char* LEVEL_FAILED = "level_failed";
    static constexpr const char* LEVEL_COMPLETED = "level_completed";
    static constexpr const char* REWARDED_IMPRESSION_LOST = "rewarded_impression_lost";

    static constexpr const char* EventPath = "/v3/event";
    static constexpr const char* AdEventPath = "/v3/ad_event";
    static constexpr const char* TransactionPath = "/v3/transaction";

    static constexpr double SoundResetDelaySeconds = 3.0;

    // Raised after a level completes, when anyone listens.
    static inline engine::StaticEvent<> OnLevelCompleted;

    // Called by the core when it wakes.
    static void Init();

    static void Event(const std::string& type, int level, const std::optional<Params>& parameters = std::nullopt,
                      const std::string& originalLevelId = "");
    // An empty originalLevelId means the level being played.
    static void CustomEvent(const std::string& type, int level, const std::string& originalLevelId,
                            std::int64_t levelTime, const std::optional<Params>& param);
    static void AdEvent(const std::string& type, int level, const std::string& originalLevelId, std::int64_t levelTime,
                        const std::optional<Params>& param);

    static void LevelStarted(int level, const std::string& originalLevelId = "",
                             const std::optional<Params>& parameters = std::nullopt);
    static void LevelCompleted(int level, const std::string& originalLevelId = "",
                               const std::optional<Params>& parameters = std::nullopt);
    static void LevelFailed(int level, const std::string& originalLevelId = "",
                            const std::optional<Params>& parameters = std::nullopt);

    // An ad callback, sent only while the ad-callback logs are switched on.
    static void AdEventV2(const std::string& type, const std::string& json);
    static void InterstitialEvent(const std::string& eventType, const QuorvaneLevel& level, const std::string& source,
                                  const std::string& adUuid, int result, const std::string& mediationInfo);
    static void RewardedEvent(const std::string& eventType, const QuorvaneLevel& level, const std::string& type,
                              const std::string& source, const std::string& item, const std::string& adUuid,
                              int result, const std::string& mediationInfo);

    static void Transaction(const std::string& type, int level, std::int64_t amount, std::int64_t finalAmount,
                            const std::string& source);

    static void RequestRateUs(int level);
    static void RequestRateUs(int level, const std::string& source);

    static bool IsInGameSoundEnabled();
    static void SetInGameSoundEnabled(bool enabled);

    // The vibration switch of the settings popup, which the game's haptics obey: int, 1
    // on, default 1.
    static constexpr const char* KeyInGameVibrationEnabled = "quorvane_in_game_vibration_enabled";
    static bool IsInGameVibrationEnabled();
    // Stores 1 or 0 and saves the stored preferences.
    static void SetInGameVibrationEnabled(bool enabled);

    // The SDK's settings popup over the game: sound and vibration switches (stored by
    // the SDK, then reported), the chat button when remote "quorvane_chat_enabled" is
    // on, restore purchases when that callback is given, support and legal terms. An
    // empty callback is skipped. When the popup cannot be shown (no SDK core object)
    // the error "Failed to show in-game settings popup" is logged under "QUORVANE".
    static void ShowInGameSettingsPopup(std::function<void(bool isOn)> onVibrationChanged,
                                        std::function<void(bool isOn)> onSoundChanged,
                                        std::function<void()> onChatRequested = nullptr,
                                        std::function<void()> onRestorePurchasesRequested = nullptr);

    // For the caller to start on one of its components after a full-screen ad: when
    // the core's sound fix is on, resets the audio SoundResetDelaySeconds later.
    static engine::Routine ResetSoundWithDelay();

    // Milliseconds since the level being played started; 0 when no start was
    // recorded (so a result without a start is not reported as decades long).
    static std::int64_t CurrentLevelTime();

    // Test only: no handlers on OnLevelCompleted.
    static void ResetForTests();

private:
    static void Send(const char* path, const std::string& type, int level, const std::string& originalLevelId,
                     std::int64_t levelTime, const std::optional<Params>& param);
};
