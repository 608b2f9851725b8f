#pragma once

#include <memory>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/OpenResponse.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/AdjustStandIn.h"
#include "platform/HeaderBiddingStandIn.h"
#include "platform/MediationStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

namespace cycletest {

// A handler on a static event for the length of a scope.
template <typename Event>
class Subscription {
public:
    template <typename Handler>
    Subscription(Event& event, Handler handler) : event_(event), token_(event.Add(std::move(handler))) {}
    ~Subscription() { event_.Remove(token_); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    Event& event_;
    typename Event::Token token_;
};
template <typename Event, typename Handler>
Subscription(Event&, Handler) -> Subscription<Event>;

// Counts the raisings of a static event.
template <typename Event>
struct Counter {
    explicit Counter(Event& event) : subscription(event, [this](const auto&...) { ++count; }) {}
    int count = 0;
    Subscription<Event> subscription;
};

constexpr const char* kInter = "standin-interstitial-android";
constexpr const char* kRewarded = "standin-rewarded-android";

// The ad manager's cycles against the simulated network on a virtual clock: every ad
// callback is sent as an ad event (so tests read them from the core's queue), and the
// network answers only what the test scripts.
struct CycleFixture {
    CycleFixture() {
        engine::PlayerPrefs::DeleteAll();
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        sdk->SetInitLatency(0.5);
        platform::MediationSdk::Install(sdk);
        platform::HeaderBiddingSdk::Install(headerBidding);
    }
    ~CycleFixture() {
        platform::MediationSdk::Install(nullptr);
        platform::HeaderBiddingSdk::Install(nullptr);
        engine::PlayerPrefs::DeleteAll();
    }

    static platform::AdUnitScript Filling(double ecpm, double latency = 0.1) {
        platform::AdUnitScript script;
        script.defaultLoad = platform::AdLoadOutcome::Fill(ecpm, "Vellumark", latency);
        return script;
    }

    void Remote(const std::string& key, const std::string& value) {
        RemoteConfig::GetInstance().Init(R"({"tag":"T","data":{"keys":[")" + key + R"("],"values":[")" + value +
                                         R"("]}})");
    }

    // Creates and initialises the manager with this ad_config, and runs until the SDK
    // reported itself initialised (the preload's first request comes 1 s later).
    KVAdvertisementManager* Start(nlohmann::json adConfig = nlohmann::json::object(), AdInitConfig formats = {}) {
        adConfig["ad_callback_logs"] = true;
        scopedCore.core().ApplyOpenResponse(
            std::make_shared<OpenResponse>(OpenResponse::FromJson({{"ad_config", adConfig}})));
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        manager = engine::SceneManager::Instance().CreateObject("Ads")->AddComponent<KVAdvertisementManager>();
        manager->rewardedAdResultCallback = [this](KVRewardedAdResult result) { results.push_back(result); };
        manager->Init(formats);
        Advance(0.6);
        return manager;
    }

    void Advance(double seconds) { runtime.app().RunFor(seconds); }

    struct Event {
        std::string type;
        nlohmann::json body;    // the whole queued event
        nlohmann::json record;  // an ad event's record; null for other events
    };
    std::vector<Event> Events(std::size_t from = 0) {
        std::vector<Event> events;
        const std::vector<QuorvaneRequest> pending = scopedCore.core().RequestQueue().Pending();
        for (std::size_t i = from; i < pending.size(); ++i) {
            Event e;
            e.body = nlohmann::json::parse(pending[i].data);
            e.type = e.body.value("type", "");
            const auto custom = e.body.find("custom_data");
            if (custom != e.body.end() && custom->is_string()) e.record = nlohmann::json::parse(custom->get<std::string>());
            events.push_back(std::move(e));
        }
        return events;
    }
    std::size_t EventCount() { return scopedCore.core().RequestQueue().Count(); }
    // The ad events of one callback, e.g. "OnInterstitialLoadedEvent".
    std::vector<nlohmann::json> AdEvents(const std::string& type, std::size_t from = 0) {
        std::vector<nlohmann::json> records;
        for (const Event& e : Events(from)) {
            if (e.type == "AdEvent_" + type) records.push_back(e.record);
        }
        return records;
    }
    std::vector<std::string> Types(std::size_t from = 0) {
        std::vector<std::string> types;
        for (const Event& e : Events(from)) types.push_back(e.type);
        return types;
    }
    // The times of the network's log entries of one method.
    std::vector<double> Times(const std::string& method) {
        std::vector<double> times;
        for (const auto& entry : sdk->Log().EntriesOf(method)) times.push_back(entry.time);
        return times;
    }
    // The string parameters of a queued event, in slot order.
    static std::vector<std::pair<std::string, std::string>> StringParams(const nlohmann::json& body) {
        std::vector<std::pair<std::string, std::string>> params;
        for (int i = 1; body.contains("key_string" + std::to_string(i)); ++i) {
            const auto& key = body["key_string" + std::to_string(i)];
            if (!key.is_string() || key == "") break;
            const auto& value = body["value_string" + std::to_string(i)];
            params.emplace_back(key.get<std::string>(), value.is_string() ? value.get<std::string>() : "");
        }
        return params;
    }
    // A placement event's ad uuid (its mediation info ends with it) and source.
    static std::pair<std::string, std::string> Placement(const Event& e) {
        std::string uuid, source;
        for (const auto& [key, value] : StringParams(e.body)) {
            if (key == "mediation_info") uuid = value.substr(value.rfind('|') + 1);
            if (key == "ad_placement_source") source = value;
        }
        return {uuid, source};
    }
    // The placement events of one format ("interstitial", "rewarded") as (type, uuid, source).
    std::vector<std::tuple<std::string, std::string, std::string>> Placements(const std::string& format,
                                                                              std::size_t from = 0) {
        std::vector<std::tuple<std::string, std::string, std::string>> out;
        for (const Event& e : Events(from)) {
            if (e.type.rfind("ad_placement_" + format, 0) != 0) continue;
            const auto [uuid, source] = Placement(e);
            out.emplace_back(e.type, uuid, source);
        }
        return out;
    }
    bool Logged(const std::string& text) const { return console.CountAny(text) > 0; }

    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore scopedCore;
    std::shared_ptr<platform::MediationStandIn> sdk = std::make_shared<platform::MediationStandIn>(7);
    std::shared_ptr<platform::HeaderBiddingStandIn> headerBidding =
        std::make_shared<platform::HeaderBiddingStandIn>(sdk->SharedLog());
    KVAdvertisementManager* manager = nullptr;
    std::vector<KVRewardedAdResult> results;
};

}  // namespace cycletest
