#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/HeaderBiddingStandIn.h"
#include "platform/MediationStandIn.h"
#include "platform/VornaPublishingStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

namespace adstest {

// A manager on the simulated network with the view off, on a virtual clock: the
// network is up 0.5 s after it is initialised, the game's banner unit fills after
// 0.1 s unless a test scripts it, ad events are sent (so tests read them from the
// core's queue) and the core holds a recording publishing adapter.
struct ManagerOnStandIn : ::testing::Test {
    static constexpr const char* kBanner = "standin-banner-android";

    ManagerOnStandIn() {
        engine::PlayerPrefs::DeleteAll();
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        sdk->SetInitLatency(0.5);
        platform::AdUnitScript banner;
        banner.defaultLoad = platform::AdLoadOutcome::Fill(1, "Vellumark", 0.1, "creative-1");
        sdk->SetUnit(kBanner, banner);
        platform::MediationSdk::Install(sdk);
        platform::HeaderBiddingSdk::Install(headerBidding);
        core().VornaPublishingQuorvaneAdapter = publishing;
        SetRemote({});
    }
    ~ManagerOnStandIn() override {
        platform::MediationSdk::Install(nullptr);
        platform::HeaderBiddingSdk::Install(nullptr);
        engine::PlayerPrefs::DeleteAll();
    }

    QuorvaneCore& core() { return scopedCore.core(); }
    engine::Application& app() { return runtime.app(); }

    // Remote configuration entries, on top of the ad events being sent.
    static void SetRemote(std::vector<std::pair<std::string, std::string>> entries) {
        entries.emplace_back("toolbay_ad_callback_logs_enabled", "true");
        nlohmann::json keys = nlohmann::json::array(), values = nlohmann::json::array();
        for (const auto& [key, value] : entries) {
            keys.push_back(key);
            values.push_back(value);
        }
        RemoteConfig::GetInstance().Init(
            nlohmann::json{{"tag", "T"}, {"data", {{"keys", keys}, {"values", values}}}}.dump());
    }

    KVAdvertisementManager* Create() {
        return engine::SceneManager::Instance().CreateObject("Ads")->AddComponent<KVAdvertisementManager>();
    }

    // A manager whose mediation is ready (its preload still to come). With
    // loadBanner set the preload loads a banner as the game's settings may ask.
    KVAdvertisementManager* StartMediation(bool loadBanner = false) {
        KVAdvertisementManager* manager = Create();
        AdInitConfig config;
        config.loadInterstitial = false;
        config.loadRewarded = false;
        config.loadBanner = loadBanner;
        manager->Init(config);
        app().RunFor(0.6);
        EXPECT_TRUE(manager->_isMediationInitialized);
        return manager;
    }

    // The queued analytics events of a type, oldest first.
    std::vector<nlohmann::json> EventsOf(const std::string& type) {
        std::vector<nlohmann::json> events;
        for (const QuorvaneRequest& request : core().RequestQueue().Pending()) {
            nlohmann::json event = nlohmann::json::parse(request.data);
            if (event.value("type", "") == type) events.push_back(std::move(event));
        }
        return events;
    }
    std::size_t Logged(const std::string& text) const { return console.Count(engine::LogType::Log, text); }

    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore scopedCore;
    std::shared_ptr<platform::MediationStandIn> sdk = std::make_shared<platform::MediationStandIn>(7);
    std::shared_ptr<platform::HeaderBiddingStandIn> headerBidding =
        std::make_shared<platform::HeaderBiddingStandIn>(sdk->SharedLog());
    std::shared_ptr<platform::VornaPublishingStandIn> publishing = std::make_shared<platform::VornaPublishingStandIn>();
};

}  // namespace adstest
