/*
 * Brings the SDK up on the first core to wake and then drives it from the engine's callbacks.
 * Awake loads settings, times and the cached configuration, opens the queue and sets up the
 * services and the session; Start sorts the registered adapters into typed slots; Update pumps the
 * queue. Focus and quit callbacks maintain the play-time total and the session, while open
 * responses and overrides replace the remote configuration through one shared path. Start, Update,
 * focus and quit act only while Instance is this core, so a duplicate awaiting destruction stays
 * idle.
 */
#include "QuorvaneCore/Core/QuorvaneCore.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <typeinfo>
#include <utility>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/KelvurEventUtils.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneAndroid.h"
#include "QuorvaneCore/Core/QuorvaneBackendSender.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/QuorvaneStoreReview.h"
#include "QuorvaneCore/Core/Utilities/ConfigResponse.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/AudioSource.h"
#include "engine/Console.h"
#include "engine/DataPath.h"
#include "engine/SceneManager.h"
#include "platform/DeviceInfo.h"
#include "platform/JsonRead.h"

namespace {

// typeid on a reference to a polymorphic object gives the concrete bridge's type, not the
// interface. The demangled buffer is allocated with malloc and belongs to the caller, so it is
// copied and then freed; freeing null does nothing. If demangling fails, the mangled name is
// returned.
std::string FullTypeName(const IQuorvaneAdapter& adapter) {
    const char* mangled = typeid(adapter).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return name;
}

// A configuration RemoteConfig::Init can take something from: a JSON object with a
// data section. A null key or keys beyond the values end what Init stores, and Init
// keeps the pairs before the fault and says so.
bool IsUsableRemoteConfig(std::string_view jsonText) {
    const std::optional<nlohmann::json> json = platform::json_read::ParseText(jsonText);
    if (!json || !json->is_object()) return false;
    return ConfigResponse::FromJson(*json).data.has_value();
}

class EngineAudioReset final : public IAudioReset {
public:
    void ResetAudio() override { engine::AudioSettings::Reset(); }
};

QuorvaneLogLevel LevelFromRemoteConfig() {
    return RemoteConfig::GetInstance().GetBool("quorvane_logs_enabled", false) ? QuorvaneLogLevel::Debug
                                                                                : QuorvaneLogLevel::Prod;
}

}  // namespace

QuorvaneCore::QuorvaneCore() : queue_(std::make_unique<QuorvaneRequestQueue>()) {}

QuorvaneCore::~QuorvaneCore() {
    // The comparison matters: destroying a duplicate must leave the first core installed.
    if (Instance == this) Instance = nullptr;
}

void QuorvaneCore::Awake() {
    if (Instance != nullptr && Instance != this) {
        // The first core stays; a copy brought by a later scene removes itself.
        duplicate_ = true;
        if (gameObject() != nullptr) engine::SceneManager::Instance().Destroy(gameObject());
        return;
    }
    Instance = this;
    if (gameObject() != nullptr) engine::SceneManager::Instance().DontDestroyOnLoad(gameObject());

    gameID = QuorvaneSettings::Get("game_id", "");
    gameSecret = QuorvaneSettings::Get("game_secret", "");

    const platform::DeviceInfo& device = platform::DeviceInfo::Current();
    idfa = device.advertisingId;
    idfv = device.vendorId;
    buildNumber = device.buildNumber;
    realSessionId = Utils::Timestamp();
    // Before the first record is filled: every record carries the install time.
    const std::int64_t firstOpen = FirstOpenTime(realSessionId);
    // A device time of 0 means unknown. The first install time then falls back to the stored first
    // launch, and the install time falls back to whatever the first install time became, so this
    // line must come first.
    firstInstallTime = device.firstInstallTimeMs != 0 ? device.firstInstallTimeMs : firstOpen;
    installTime = device.installTimeMs != 0 ? device.installTimeMs : firstInstallTime;
    // A negative stored total is raised to 0. RecordPlayTime depends on that: its overflow test
    // subtracts timeSpend from the largest value, which would itself overflow for a negative
    // total.
    timeSpend = Utils::IsFileExists(TimeSpendFileName) ? std::max<std::int64_t>(0, Utils::ReadLongFromFile(TimeSpendFileName, 0))
                                                       : 0;
    // Counting begins at wake, so the first loss of focus has a starting point even if no focus
    // gain was reported before it.
    playStartedAt_ = realSessionId;

    // The cache has to be applied before the log level and the sound flag are read below, or both
    // would come from their defaults.
    if (const std::optional<std::string> cached = Utils::ReadFromFile(RemoteConfigFileName)) {
        RemoteConfig::GetInstance().Init(*cached);
    }
    QuorvaneLog::UpdateLogLevel(LevelFromRemoteConfig());
    isSoundFixEnabled = RemoteConfig::GetInstance().GetBool("sound_fix_enabled", false);

    try {
        queue_->Open(engine::DataPath::PersistentDataPath() / QueueFileName);
    } catch (const std::exception& e) {
        // Start-up goes on after this failure; the remaining services and the session do not wait
        // for the queue file.
        QuorvaneLog::LogError("QUEUE", std::string("No data directory for the request queue: ") + e.what(), true);
    }
    const std::string backendUrl = QuorvaneSettings::Get("sdk_backend_url", "");
    if (backendUrl.empty()) {
        queue_->SetBackendUrl("");
        QuorvaneLog::Log("QUORVANE", "No SDK backend configured: requests are kept queued");
    } else if (!QuorvaneBackendSender::IsUsableBackendUrl(backendUrl)) {
        // A wrong settings file must show whatever the log level; the value itself
        // stays out of the log, since a URL can carry a token.
        queue_->SetBackendUrl("");
        engine::Console::Error(
            "[QuorvaneCore] The setting \"sdk_backend_url\" is not an http or https URL: requests are kept queued");
    } else {
        queue_->SetBackendUrl(backendUrl);
        queue_->SetSender(std::make_shared<QuorvaneBackendSender>());
    }

    Quorvane::Init();
    KelvurEventUtils::Install();
    // The seams whose providers live beside the core: the review prompt with its
    // one-flow guard, and the audio reset that the game's audio manager hears.
    QuorvaneServices::SetStoreReview(QuorvaneStoreReview::AsStoreReview());
    QuorvaneServices::SetAudioReset(std::make_shared<EngineAudioReset>());
    QuorvaneAndroid::Init();
    currentSession = SessionData::CreateSessionData();
}

void QuorvaneCore::Start() {
    if (Instance == this) InitAdapters();
}

void QuorvaneCore::Update() {
    if (Instance == this) queue_->Pump();
}

void QuorvaneCore::OnDestroy() {
    if (duplicate_) return;
    if (Instance == this) Instance = nullptr;
}

void QuorvaneCore::AddAdapters(std::shared_ptr<IQuorvaneAdapter> adapter) {
    // A null adapter is dropped. Registering only extends the list: an adapter added after Start
    // reaches no typed slot until InitAdapters runs again.
    if (!adapter) return;
    QuorvaneLog::Log("Adapters", FullTypeName(*adapter));
    Adapters.push_back(std::move(adapter));
}

void QuorvaneCore::InitAdapters() {
    // When two adapters land in the same kind, the later registration replaces the earlier in the
    // slot, though both stay in the list. An adapter that is both Adjust and Firebase fills the
    // Adjust slot alone, and the Firebase slot stays empty unless another adapter fills it. The
    // order of these tests is therefore part of the behaviour.
    for (const std::shared_ptr<IQuorvaneAdapter>& adapter : Adapters) {
        // The kinds in their fixed order: a bridge of several kinds fills the first.
        if (auto facebook = std::dynamic_pointer_cast<IFacebookQuorvaneAdapter>(adapter)) {
            FacebookQuorvaneAdapter = facebook;
            QuorvaneLog::Log("FACEBOOK-QUORVANE", "FACEBOOK is Initialized");
        } else if (auto adjust = std::dynamic_pointer_cast<IAdjustQuorvaneAdapter>(adapter)) {
            AdjustQuorvaneAdapter = adjust;
            QuorvaneLog::Log("ADJUST-QUORVANE", "ADJUST is Initialized");
        } else if (auto kelvurAds = std::dynamic_pointer_cast<IKelvurAdsQuorvaneAdapter>(adapter)) {
            KelvurAdsQuorvaneAdapter = kelvurAds;
            QuorvaneLog::Log("KELVURADS-QUORVANE", "KELVURADS is Initialized");
        } else if (auto liveOps = std::dynamic_pointer_cast<ILiveOpsQuorvaneAdapter>(adapter)) {
            LiveOpsQuorvaneAdapter = liveOps;
            QuorvaneLog::Log("LIVEOPS-QUORVANE", "LIVEOPS is Initialized");
        } else if (auto push = std::dynamic_pointer_cast<IPushQuorvaneAdapter>(adapter)) {
            PushQuorvaneAdapter = push;
            QuorvaneLog::Log("PUSH-QUORVANE", "PUSH is Initialized");
        } else if (auto consent = std::dynamic_pointer_cast<IUsercentricsQuorvaneAdapter>(adapter)) {
            UsercentricsQuorvaneAdapter = consent;
            QuorvaneLog::Log("UC-QUORVANE", "UC is Initialized");
        } else if (auto helpDesk = std::dynamic_pointer_cast<IHelpShiftQuorvaneAdapter>(adapter)) {
            HelpShiftQuorvaneAdapter = helpDesk;
            QuorvaneLog::Log("HelpShift-QUORVANE", "HelpShift is Initialized");
        } else if (auto vorna = std::dynamic_pointer_cast<IVornaPublishingQuorvaneAdapter>(adapter)) {
            VornaPublishingQuorvaneAdapter = vorna;
            QuorvaneLog::Log("VornaPublishing-QUORVANE", "VornaPublishingQuorvaneAdapter is Initialized");
        } else if (auto firebase = std::dynamic_pointer_cast<IFirebaseQuorvaneAdapter>(adapter)) {
            FirebaseQuorvaneAdapter = firebase;
            QuorvaneLog::Log("FIREBASE-QUORVANE", "FIREBASE is Initialized");
        } else if (auto ads = std::dynamic_pointer_cast<IQuorvaneAdsAdapter>(adapter)) {
            QuorvaneAdsAdapter = ads;
            QuorvaneLog::Log("QUORVANE-ADS", "QUORVANE ADS is Initialized");
        } else {
            QuorvaneLog::LogError("QUORVANE", "UNKNOWN ADAPTER", false);
        }
    }
}

bool QuorvaneCore::CheckAdFreePeriod() const {
    constexpr std::int64_t kDayMs = 86'400'000;
    const int adFreeDays = RemoteConfig::GetInstance().GetInt("ad_free_days", 1);
    std::int64_t elapsed = 0;
    // Signed overflow is undefined in C++, so the subtraction is checked. A hugely negative
    // install time becomes the longest possible age, which ends the free period; the other
    // direction becomes age 0.
    if (__builtin_sub_overflow(Utils::Timestamp(), firstInstallTime, &elapsed)) {
        // Only a first install time far outside any calendar gets here.
        elapsed = firstInstallTime < 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    // Division drops the started day. With ad_free_days at 1, 23 hours is 82,800,000 / 86,400,000
    // = 0 days, and 0 < 1 is still free; at 24 hours it is 1 day and the period is over.
    const std::int64_t days = elapsed > 0 ? elapsed / kDayMs : 0;
    return days < adFreeDays;
}

// Awake creates the session as its last step, so a caller arriving earlier gets one made here, and
// Awake then replaces it.
std::shared_ptr<SessionData> QuorvaneCore::GetCurrentSession() {
    if (!currentSession) {
        QuorvaneLog::LogError("SESSION", "Current session was null when accessed", false);
        currentSession = SessionData::CreateSessionData();
    }
    return currentSession;
}

void QuorvaneCore::AddToQueue(const QuorvaneRequest& request) {
    queue_->Enqueue(request);
    OnRequestQueued.Raise(request);
}

void QuorvaneCore::SetQueueSender(std::shared_ptr<IQueueSender> sender) { queue_->SetSender(std::move(sender)); }

bool QuorvaneCore::ApplyRemoteConfigText(std::string_view jsonText, const char* source) {
    // Checking comes before both Init and the save because Awake feeds the cached file to Init
    // without this check. Saving unusable text would carry it into the next start.
    if (!IsUsableRemoteConfig(jsonText)) {
        engine::Console::Error(std::string("[QuorvaneCore] ") + source +
                               " is not a usable remote configuration; the configuration and its cache are unchanged");
        return false;
    }
    RemoteConfig::GetInstance().Init(jsonText);
    Utils::SaveToFile(RemoteConfigFileName, jsonText);
    QuorvaneLog::UpdateLogLevel(LevelFromRemoteConfig());
    // An override may arrive before a core exists. The flag is then left to Awake, which reads it
    // after loading the cache saved above.
    if (Instance != nullptr) {
        Instance->isSoundFixEnabled = RemoteConfig::GetInstance().GetBool("sound_fix_enabled", false);
    }
    return true;
}

bool QuorvaneCore::ApplyRemoteConfigOverride(std::string_view jsonText) {
    return ApplyRemoteConfigText(jsonText, "The remote configuration override");
}

bool QuorvaneCore::ApplyRemoteConfigOverrideFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the fail bit on text, not on in, so it passes the read check below and is
    // left to the usability check.
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        engine::Console::Error("[QuorvaneCore] Cannot read the remote configuration file '" + file.string() + "'");
        return false;
    }
    // The temporary string behind c_str() lives until the end of this full expression, so the
    // pointer stays valid for the whole call.
    return ApplyRemoteConfigText(text.str(), ("The remote configuration file '" + file.string() + "'").c_str());
}

void QuorvaneCore::ApplyOpenResponse(std::shared_ptr<OpenResponse> response) {
    if (!response) return;
    openResponse = std::move(response);
    // The result is ignored on purpose of order: the response is already kept, and its
    // internal_config is used below even when its remote configuration was refused.
    ApplyRemoteConfigText(openResponse->remote_config_json, "The open response's remote configuration");
    // The open response decides whether the attribution rules are wanted at all.
    if (openResponse->internal_config && openResponse->internal_config->dynamic_events_enabled) {
        generic_network::StartOnCore(KelvurEventUtils::GetInstance().FetchTokenLogicsFromEndpoint());
    }
}

std::int64_t QuorvaneCore::FirstOpenTime(std::int64_t now) {
    if (Utils::IsFileExists(FirstOpenFileName)) {
        const std::int64_t stored = Utils::ReadLongFromFile(FirstOpenFileName, 0);
        // Zero, negative or unreadable content counts as damaged and is overwritten with now; a
        // positive value is returned untouched, so later launches keep the same first launch time.
        if (stored > 0) return stored;
    }
    // A store from before the file existed, or a damaged file, counts from now on.
    Utils::SaveToFile(FirstOpenFileName, std::to_string(now));
    return now;
}

void QuorvaneCore::RecordPlayTime() {
    // Zero means the stretch was already counted. Quitting after focus was lost therefore adds
    // nothing twice and does not rewrite the file.
    if (playStartedAt_ == 0) return;
    const std::int64_t now = Utils::Timestamp();
    // A clock set back during play would give a negative stretch; it counts as 0, so the total
    // never shrinks here.
    const std::int64_t played = std::max<std::int64_t>(0, now - playStartedAt_);
    playStartedAt_ = 0;
    // The total stops at the largest value instead of wrapping. With 60,000 ms stored and 90,000
    // ms played it becomes 150,000, and the division below reports 2 whole minutes.
    timeSpend = played > std::numeric_limits<std::int64_t>::max() - timeSpend ? std::numeric_limits<std::int64_t>::max()
                                                                              : timeSpend + played;
    Utils::SaveToFile(TimeSpendFileName, std::to_string(timeSpend));
    KelvurEventUtils::GetInstance().SendTimeSpendEvents(timeSpend / 60'000);
}

void QuorvaneCore::OnApplicationFocus(bool hasFocus) {
    if (Instance != this) return;
    const std::int64_t now = Utils::Timestamp();
    if (!hasFocus) {
        focusLostAt_ = now;
        RecordPlayTime();
        return;
    }
    // Done before the early return below, so counting resumes on a gain with no recorded loss. A
    // start already running is kept, so repeated gains do not cut the stretch short.
    if (playStartedAt_ == 0) playStartedAt_ = now;
    if (focusLostAt_ == 0) return;
    const std::int64_t away = now - focusLostAt_;
    // Cleared once read, so a second gain in a row cannot start another session from the same
    // absence.
    focusLostAt_ = 0;
    double intervalSeconds = 300;
    if (openResponse && openResponse->internal_config) intervalSeconds = openResponse->internal_config->focus_interval;
    // The limit itself still keeps the session: at 300 seconds, 300,000 ms away changes nothing
    // and 300,001 ms starts a new one. A clock set back makes the absence negative, which also
    // keeps the session.
    if (static_cast<double>(away) > intervalSeconds * 1000.0) {
        currentSession = SessionData::CreateSessionData();
        MetaDataUtils::GetInstance().StartNewSession();
    }
}

void QuorvaneCore::OnApplicationQuit() {
    if (Instance == this) RecordPlayTime();
}

void QuorvaneCore::WriteBaselineCrashKeys() const {
    // Awake fills gameID, so a call before it would write an empty id.
    QuorvaneLog::LogCustomKey("game_id", gameID);
    QuorvaneLog::LogCustomKey("sdk_version", std::string(SdkVersion));
}

// The forgotten core keeps its state but, no longer being Instance, ignores Start, Update, focus
// and quit.
void QuorvaneCore::ResetForTests() { Instance = nullptr; }
