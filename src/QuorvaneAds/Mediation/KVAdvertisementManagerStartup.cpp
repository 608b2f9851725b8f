// Segment targeting and the analytics service start of the ad manager.
#include <exception>

#include <fmt/format.h>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneCore/Core/ExpressionParser.h"
#include "QuorvaneCore/Core/KelvurEventUtils.h"
#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"

std::int64_t KVAdvertisementManager::GetTimeSpentInMinutes() { return KelvurEventUtils::GetTimeSpentInMinutes(); }

// Builds one variable table from the player's current figures, tests each category of every
// segment group against it, and hands the matches to the mediation SDK in a single call at the
// end. Because that call comes last, an exception on the way, for example from one condition,
// means nothing is set, not even the groups already matched.
void KVAdvertisementManager::SetSegmentTargeting() {
    try {
        QuorvaneCore* core = QuorvaneCore::Instance;
        // The shared pointer keeps the configuration alive for the whole loop, even if the open
        // response is replaced meanwhile.
        const std::shared_ptr<SegmentConfig> config =
            (core != nullptr && core->openResponse != nullptr) ? core->openResponse->segment_config : nullptr;
        if (config == nullptr || config->segments.empty()) {
            QuorvaneLog::Log(Tag, "Invalid segment configuration");
            return;
        }
        LtvManager& ltv = LtvManager::GetInstance();
        MetaDataUtils& metaData = MetaDataUtils::GetInstance();
        // These keys are the names a condition can refer to, so renaming one, even "timespend",
        // breaks the conditions that use it. The values are read once, so all groups are judged on
        // the same figures.
        const ExpressionParser::Context variables{
            {"isBuyer", ltv.IsBuyer()},
            {"level", std::int32_t{metaData.GetCurrentLevel()}},
            {"totalInterstitialCount", std::int32_t{metaData.GetTotalInterstitialCount()}},
            {"totalRewardedCount", std::int32_t{metaData.GetTotalRewardedCount()}},
            {"timespend", std::int64_t{GetTimeSpentInMinutes()}},
            {"ltv", float{ltv.LifeTimeRevenue()}},
        };
        platform::MediationSegmentCollection collection;
        for (const SegmentGroup& group : config->segments) {
            if (group.categories.empty()) continue;
            std::vector<int> matched;
            for (const SegmentCategory& category : group.categories) {
                // A category with no condition, or an empty one, matches every user. The test
                // order matters: the optional is dereferenced only after it is known to hold a
                // text.
                const bool always = !category.condition.has_value() || category.condition->empty();
                if (!always && !ExpressionParser::EvaluateExpression(variables, *category.condition)) continue;
                matched.push_back(category.categoryId);
                QuorvaneLog::Log(Tag, "User matched category '{0}' (ID: {1}) in segment '{2}'", category.name,
                                 category.categoryId, group.name);
            }
            if (matched.empty()) continue;
            QuorvaneLog::Log(Tag, "Added segment '{0}' (ID: {1}) with categories: {2}", group.name, group.segmentId,
                             fmt::join(matched, ", "));
            // With categories 3 (no condition), 5 (condition false) and 8 (condition true), the
            // group is added with {3, 8}. The move empties the list, so it has to follow the log
            // line that prints it.
            collection.segments.push_back({group.segmentId, std::move(matched)});
        }
        // With no match the SDK is not called at all, rather than being given an empty collection.
        if (collection.segments.empty()) {
            QuorvaneLog::Log(Tag, "No matching categories found for user in any segment group");
            return;
        }
        const std::shared_ptr<platform::IMediationSdk> sdk = sdk_ ? sdk_ : platform::MediationSdk::Get();
        sdk->SetSegmentCollection(collection);
        QuorvaneLog::Log(Tag, "Successfully set segment collection");
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(Tag, std::string("Error in segment targeting: ") + e.what(), false);
    }
}

void KVAdvertisementManager::InitFirebase() {
    if (_firebaseAdapter == nullptr) {
        QuorvaneLog::OnCrashlyticsUnavailable("the analytics adapter is missing, so the analytics start was skipped");
        return;
    }
    // The callback may run later, so it captures this reference instead of the raw this pointer
    // and does nothing if get() returns null by then.
    const engine::Ref<KVAdvertisementManager> self = self_;
    try {
        _firebaseAdapter->InitializeFirebase([self] {
            if (KVAdvertisementManager* manager = self.get()) manager->OnFirebaseInitializedHandler();
        });
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(AnalyticsTag, std::string("Analytics start failed: ") + e.what(), false);
    }
}

void KVAdvertisementManager::OnFirebaseInitializedHandler() {
    // The local copy keeps the adapter alive until the handler ends, even if a subscriber of the
    // event raised below clears the member.
    const std::shared_ptr<IFirebaseQuorvaneAdapter> firebase = _firebaseAdapter;
    if (firebase == nullptr) return;
    try {
        QuorvaneLog::Log(AnalyticsTag, "Analytics service started");
        // Subscribers run before collection is enabled and before any id or consent is passed on.
        // A standard exception escaping from here skips all the steps below.
        OnFirebaseInitialized.Raise();
        firebase->SetAnalyticsCollectionEnabled(true);
        // The lambda captures nothing, so it stays valid however late the id arrives. An empty id
        // sends no event.
        firebase->GetAnalyticsInstanceId([](const std::string& id) {
            if (id.empty()) return;
            Quorvane::Event("quorvane_firebase_user_id", -1, Params::New().Set("firebaseId", id));
            QuorvaneLog::Log(AnalyticsTag, "Analytics instance id: " + id);
        });
        QuorvaneCore* core = QuorvaneCore::Instance;
        // Without the core there is no user id or consent adapter to read, so the start ends here
        // with collection already enabled.
        if (core == nullptr) return;
        if (!core->userId.empty()) firebase->SetCrashlyticsUserId(core->userId);
        const std::string& userTag = RemoteConfig::GetInstance().GetTag();
        if (!userTag.empty()) QuorvaneLog::LogCustomKey("user_tag", userTag);
        const std::shared_ptr<IUsercentricsQuorvaneAdapter> consent = core->UsercentricsQuorvaneAdapter;
        if (consent == nullptr) {
            QuorvaneLog::LogError(AnalyticsTag, "The consent adapter is missing", false);
            return;
        }
        // Analytics consent is forwarded only when the remote flag is on, which defaults to off,
        // and a choice has been recorded.
        if (RemoteConfig::GetInstance().GetBool("consent_mode_v2_enabled", false) && consent->DidAnalyticsConsentSet()) {
            firebase->SetAnalyticsConsent(consent->GetAnalyticsConsentStatus());
        }
        // Crash reporting consent does not depend on the remote flag. Until a choice is recorded,
        // the setting is left untouched.
        if (consent->DidCrashlyticsConsentSet()) {
            firebase->SetCrashlyticsCollectionEnabled(consent->GetCrashlyticsConsentStatus());
        }
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(AnalyticsTag, std::string("Analytics start handling failed: ") + e.what(), false);
    }
}
