#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Chat/Core/ChatClient.h"
#include "QuorvaneSocial/Chat/Core/NativeWebSocketClient.h"
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"
#include "QuorvaneSocial/Chat/Util/JwtHelper.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "support/ConsoleCapture.h"
#include "support/FakeChatServer.h"
#include "support/SdkState.h"

namespace chattest {

// Loopback I/O gets this much real time before a test gives up on it.
inline constexpr double kIoLimit = 10.0;

// A chat test's world: a virtual-clock Application, an SDK core with ids, the fake chat
// server installed as the development chat host (whose clock follows the test's), a
// console capture with the SDK's debug lines on.
class ChatTest : public ::testing::Test {
protected:
    ChatTest() {
        engine::PlayerPrefs::Close();
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        QuorvaneCore::Instance = &core;
        core.userId = "user-1";
        chat.Install(QuorvaneSocial::QuorvaneEnvironment::Development);
        chat.SetClockSeconds(clock.UtcNowMs() / 1000);
        app.AddHook(engine::FramePhase::Input, [this] { chat.SetClockSeconds(clock.UtcNowMs() / 1000); });
    }
    ~ChatTest() override {
        if (HasFailure()) {
            for (const auto& line : console.Lines()) std::fprintf(stderr, "  | %s\n", line.text.c_str());
        }
        // The transport's thread ends while the Application still runs.
        QuorvaneChat::ResetForTests();
        QuorvaneCore::Instance = nullptr;
        engine::PlayerPrefs::Close();
    }

    std::string Token() const {
        return QuorvaneSocial::Chat::Util::JwtHelper::GenerateJwtToken(core.userId, core.gameID, core.gameSecret);
    }
    std::string Url(const std::string& socialId = "s1") const {
        return chat.Host() + testsupport::FakeChatServer::Path + "?social_id=" + socialId + "&token=" + Token();
    }
    bool PumpUntil(const std::function<bool()>& condition) { return app.PumpUntil(condition, kIoLimit); }

    // Lines of any type containing the text.
    std::size_t Lines(const std::string& contains) const { return console.CountAny(contains); }

    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app{clock};
    QuorvaneCore core;
    testsupport::FakeChatServer chat;
    testsupport::ConsoleCapture console;
};

}  // namespace chattest
