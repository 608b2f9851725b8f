#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "Scripts/GameManager.h"
#include "engine/Application.h"
#include "engine/SceneManager.h"

namespace gametest {

// A booted build shows the studio logo of its boot scene for this long, then runs the
// game's start-up scene (the boot scene's SceneLoader delay).
inline constexpr double kBootSceneSeconds = 1.0;
// The start-up scene loads the stored level and covers it with the splash screen, which
// takes the taps until it closes.
inline constexpr double kPastSplashSeconds = kBootSceneSeconds + GameManager::kSplashSeconds + 0.1;
// An input-script line that waits as long.
inline std::string WaitPastSplash() { return fmt::format("wait {}\n", kPastSplashSeconds); }

inline void RunPastSplash(engine::Application& app) { app.RunFor(kPastSplashSeconds); }

// Any object of that name, shown or hidden, that is not being destroyed; null when none.
inline engine::GameObject* AnyObject(const std::string& name) {
    for (engine::GameObject* go : engine::SceneManager::Instance().AllObjects()) {
        if (go->name() == name && !go->IsPendingDestroy()) return go;
    }
    return nullptr;
}
inline bool Shown(const std::string& name) {
    engine::GameObject* go = AnyObject(name);
    return go != nullptr && go->activeInHierarchy();
}
inline float LocalZ(const std::string& name) { return AnyObject(name)->transform()->localPosition().z; }

// Records what the game reports to the SDK core.
class Reports {
public:
    using json = nlohmann::json;

    Reports() {
        token_ = QuorvaneCore::OnRequestQueued.Add([this](const QuorvaneRequest& r) {
            sent.emplace_back(r.url, json::parse(r.data));
        });
    }
    ~Reports() { QuorvaneCore::OnRequestQueued.Remove(token_); }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    std::vector<json> Of(const std::string& path, const std::string& type = "") const {
        std::vector<json> out;
        for (const auto& [url, body] : sent) {
            if (url == path && (type.empty() || body.value("type", "") == type)) out.push_back(body);
        }
        return out;
    }
    static std::string StringParam(const json& event, const std::string& key) {
        for (int i = 1; i <= 8; ++i) {
            const std::string k = "key_string" + std::to_string(i);
            if (event.contains(k) && event[k] == key) return event["value_string" + std::to_string(i)];
        }
        return "";
    }
    // The event's entries of one kind ("int", "double", "string"), in slot order.
    static std::vector<std::pair<std::string, json>> Entries(const json& event, const std::string& kind) {
        std::vector<std::pair<std::string, json>> out;
        for (int i = 1; i <= 8; ++i) {
            const std::string k = "key_" + kind + std::to_string(i);
            if (event.contains(k) && event[k].is_string()) {
                out.emplace_back(event[k].get<std::string>(), event["value_" + kind + std::to_string(i)]);
            }
        }
        return out;
    }

    std::vector<std::pair<std::string, json>> sent;

private:
    std::uint64_t token_ = 0;
};

}  // namespace gametest
