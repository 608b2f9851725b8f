#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/DataModels/QuorvaneRequest.h"
#include "QuorvaneCore/Core/DataModels/SessionData.h"
#include "QuorvaneCore/Core/Interfaces/IAdjustQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IFacebookQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IFirebaseQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IHelpShiftQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IKelvurAdsQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/ILiveOpsQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IPushQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IQueueSender.h"
#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdsAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IUsercentricsQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IVornaPublishingQuorvaneAdapter.h"
#include "QuorvaneCore/Core/QuorvaneRequestQueue.h"
#include "QuorvaneCore/Core/Utilities/OpenResponse.h"
#include "engine/Object.h"
#include "engine/StaticEvent.h"

// The SDK core scene object. It belongs in the SDK's first scene: the first one to
// wake becomes Instance and is kept across scene loads, and any later one destroys
// its own object. It holds the build-time identity, the session, the open response
// and the bridges to outside services, owns the send queue, and hosts the SDK's
// request routines (they are routines of this component).
//
// On waking it reads the game id and secret and the SDK backend host from
// QuorvaneSettings ("game_id", "game_secret", "sdk_backend_url"), applies the cached
// remote configuration, creates the logger, opens the durable send queue in the data
// directory, points it at the backend (a QuorvaneBackendSender) when the host is an
// http or https URL, and starts the analytics facade. Without a usable host the queue
// only stores.
class QuorvaneCore : public engine::Component {
public:
    // The one core object, absent until one wakes; callers check it.
    static inline QuorvaneCore* Instance = nullptr;

    static constexpr const char* SdkVersion = "2026.08.3";
    // The last remote configuration that parsed, for the next start.
    static constexpr const char* RemoteConfigFileName = "QUORVANE_REMOTE_CONFIG_DATA";
    // The send queue, beside the other data files.
    static constexpr const char* QueueFileName = "quorvane_request_queue.db";
    // Unix ms of the first launch, written once: the install time when the device
    // reports none.
    static constexpr const char* FirstOpenFileName = "FIRST_OPEN_TS";
    // Total ms of play of all sessions (timeSpend).
    static constexpr const char* TimeSpendFileName = "Time_Spend";

    QuorvaneCore();
    QuorvaneCore(const QuorvaneCore&) = delete;
    QuorvaneCore& operator=(const QuorvaneCore&) = delete;
    // A core that goes away stops being the instance, so nothing reads a dead core.
    ~QuorvaneCore() override;

    std::string gameID;
    // Signs every request to the publisher's backends; never logged.
    std::string gameSecret;
    std::string userId;
    // Attribution device id and campaign, unknown (null on the wire) until the
    // attribution service reports them.
    std::optional<std::string> adjustId;
    std::optional<std::string> networkName;
    std::optional<std::string> campaignName;
    std::optional<std::string> adGroupName;
    std::optional<std::string> creativeName;
    double uaCost = 0;
    std::optional<std::string> idfa;
    std::optional<std::string> idfv;
    std::optional<std::string> buildNumber;
    std::optional<std::string> consentStatus;
    // The open response's mirror data (a JSON list); null when there is none.
    nlohmann::json mirrorData;
    // Numbers the request bodies in the order they were filled.
    int eventOrder = 0;
    std::int64_t realSessionId = 0;
    std::int64_t firstInstallTime = 0;  // Unix ms
    std::int64_t installTime = 0;       // Unix ms
    std::int64_t timeSpend = 0;         // ms
    std::shared_ptr<SessionData> currentSession;
    // The latest open response; absent until one arrives.
    std::shared_ptr<OpenResponse> openResponse;
    // Remote "sound_fix_enabled", read at start-up.
    bool isSoundFixEnabled = false;

    // The bridges, in registration order, and one typed slot per kind, filled by
    // InitAdapters when the core starts (the first-scene loaders register theirs after
    // the core woke and before it starts); an empty slot means no bridge of that kind.
    std::vector<std::shared_ptr<IQuorvaneAdapter>> Adapters;
    std::shared_ptr<IFacebookQuorvaneAdapter> FacebookQuorvaneAdapter;
    std::shared_ptr<IAdjustQuorvaneAdapter> AdjustQuorvaneAdapter;
    std::shared_ptr<IKelvurAdsQuorvaneAdapter> KelvurAdsQuorvaneAdapter;
    std::shared_ptr<ILiveOpsQuorvaneAdapter> LiveOpsQuorvaneAdapter;
    std::shared_ptr<IPushQuorvaneAdapter> PushQuorvaneAdapter;
    std::shared_ptr<IUsercentricsQuorvaneAdapter> UsercentricsQuorvaneAdapter;
    std::shared_ptr<IHelpShiftQuorvaneAdapter> HelpShiftQuorvaneAdapter;
    std::shared_ptr<IVornaPublishingQuorvaneAdapter> VornaPublishingQuorvaneAdapter;
    // The analytics and crash-reporting bridge.
    std::shared_ptr<IFirebaseQuorvaneAdapter> FirebaseQuorvaneAdapter;
    std::shared_ptr<IQuorvaneAdsAdapter> QuorvaneAdsAdapter;

    void AddAdapters(std::shared_ptr<IQuorvaneAdapter> adapter);
    // Each registered bridge fills the slot of the first kind it implements.
    void InitAdapters();

    // New installs see no ads for their first remote "ad_free_days" (default 1) whole
    // days after the first install. A first install time ahead of the clock counts as
    // the install day, so 0 days never gives a free period.
    bool CheckAdFreePeriod() const;

    // The session, created (with an error line) when there is none yet.
    std::shared_ptr<SessionData> GetCurrentSession();

    // Every request handed to the queue, after it is stored (traces and tools).
    static inline engine::StaticEvent<const QuorvaneRequest&> OnRequestQueued;
    // Appends to the send queue; never fails to the caller.
    void AddToQueue(const QuorvaneRequest& request);
    QuorvaneRequestQueue& RequestQueue() { return *queue_; }
    // Where the queue delivers, replacing the backend sender set at wake; without one
    // requests stay queued.
    void SetQueueSender(std::shared_ptr<IQueueSender> sender);

    // Stands for the backend's remote configuration when there is no backend (the
    // game's --remote-config FILE): a ConfigResponse JSON applied as an open response's
    // configuration would be, and cached for the next start. Text that is not a usable
    // configuration changes nothing, the cache included. Works before the core wakes.
    static bool ApplyRemoteConfigOverride(std::string_view jsonText);
    // The same with the text of a file (any path: the game's own option names it).
    static bool ApplyRemoteConfigOverrideFile(const std::filesystem::path& file);
    // An open response arrived: kept, and its remote configuration applied as above.
    void ApplyOpenResponse(std::shared_ptr<OpenResponse> response);

    // Focus changes: losing focus adds the time played since the last start or return
    // to timeSpend, writes it to "Time_Spend" and hands it, in whole minutes, to the
    // play-time milestones; coming back after more than the open response's
    // internal_config.focus_interval seconds (300 without one) starts a new session
    // (a new current session and the stored counters' session steps).
    void OnApplicationFocus(bool hasFocus) override;
    // Quitting counts and writes the play time as losing focus does.
    void OnApplicationQuit() override;

    // The custom keys every crash report carries from the start, written when the
    // crash reporter becomes ready. Add a line here for each new baseline key.
    void WriteBaselineCrashKeys() const;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Test only: forgets the installed instance (without destroying it).
    static void ResetForTests();

private:
    static bool ApplyRemoteConfigText(std::string_view jsonText, const char* source);

    // The stored first launch time, written now when there is none.
    static std::int64_t FirstOpenTime(std::int64_t now);
    // Adds the play since playStartedAt_ to timeSpend and reports it; stops counting.
    void RecordPlayTime();

    std::unique_ptr<QuorvaneRequestQueue> queue_;
    bool duplicate_ = false;
    std::int64_t focusLostAt_ = 0;
    // Unix ms at which the play being counted began; 0 while nothing is counted.
    std::int64_t playStartedAt_ = 0;
};
