// Signed POSTs to the loopback server: the engine's per-frame multi client against a
// plain blocking loop of one reused easy handle, what a frame costs while many
// requests wait, and the frame in which many of them complete.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Object.h"
#include "platform/HttpClient.h"
#include "support/LoopbackServer.h"

namespace {

constexpr int kRequests = 1000;
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kBody =
    R"({"platform":"android","bundle":"com.example.carmerge","session_id":1798761600000,"order":17,)"
    R"("event_name":"level_completed","params":{"level":12,"coins":4180}})";

testsupport::LoopbackServer& Server() {
    static testsupport::LoopbackServer server([] {
        testsupport::LoopbackServer::Options options;
        options.secret = kSecret;
        return options;
    }());
    static bool routed = false;
    if (!routed) {
        server.Route("/v3/event").Reply(200, R"({"ok":true})");
        server.Route("/hang").Hang();
        routed = true;
    }
    return server;
}

generic_network::Credentials Credentials() { return {"game-7f3a", kSecret, true}; }

// The engine side: all requests handed to the multi client at once, frames run until
// every one is answered. The argument caps connections to the host.
void BM_MultiClientSignedPosts(benchmark::State& state) {
    testsupport::LoopbackServer& server = Server();
    const std::string url = server.BaseUrl() + "/v3/event";
    engine::VirtualClock clock;
    engine::Application app(clock);
    platform::HttpClientSettings settings;
    settings.maxConnectionsPerHost = state.range(0);
    settings.maxIdleConnections = std::max<long>(16, state.range(0));
    platform::HttpClient client(settings);
    client.AttachTo(app);
    std::int64_t frames = 0;
    int failures = 0;
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < kRequests; ++i) {
            client.Send(generic_network::CreateRequest(Credentials(), url, kBody, false), [&](platform::HttpResult r) {
                if (r.result != platform::WebRequestResult::Success) ++failures;
                ++done;
            });
        }
        while (done < kRequests) {
            clock.Advance(1.0 / 60);
            app.RunFrame();
            ++frames;
        }
    }
    if (failures > 0) state.SkipWithError("requests failed");
    state.counters["req/s"] = benchmark::Counter(kRequests, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames/batch"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MultiClientSignedPosts)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole SDK path: one routine per request on the core object, signing, logging
// (off, as in a release build) and parsing the reply.
void BM_NetworkManagerSignedPosts(benchmark::State& state) {
    testsupport::LoopbackServer& server = Server();
    const std::string url = server.BaseUrl() + "/v3/event";
    engine::VirtualClock clock;
    engine::Application app(clock);
    platform::HttpClientSettings settings;
    settings.maxConnectionsPerHost = state.range(0);
    platform::HttpClient::SetSharedSettings(settings);
    auto holder = std::make_shared<engine::GameObject>("QuorvaneCore");
    QuorvaneCore* core = holder->AddComponent<QuorvaneCore>();
    core->gameID = "game-7f3a";
    core->gameSecret = kSecret;
    QuorvaneCore* previous = QuorvaneCore::Instance;
    QuorvaneCore::Instance = core;
    const GenericNetworkManager<nlohmann::json> manager;
    int failures = 0;
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < kRequests; ++i) {
            generic_network::StartOnCore(manager.PostWithResponseSocial(
                url, kBody, [&](GenericResponse<nlohmann::json>) { ++done; },
                [&](const std::string&) {
                    ++failures;
                    ++done;
                },
                0, false, [&](const platform::WebRequest&) {
                    ++failures;
                    ++done;
                }));
        }
        while (done < kRequests) {
            clock.Advance(1.0 / 60);
            app.RunFrame();
        }
    }
    QuorvaneCore::Instance = previous;
    platform::HttpClient::SetSharedSettings({});
    if (failures > 0) state.SkipWithError("requests failed");
    state.counters["req/s"] = benchmark::Counter(kRequests, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NetworkManagerSignedPosts)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The yardstick: one easy handle, one kept-alive connection, each request blocking
// until its reply, signed the same way.
void BM_PlainEasyLoopSignedPosts(benchmark::State& state) {
    testsupport::LoopbackServer& server = Server();
    const std::string url = server.BaseUrl() + "/v3/event";
    CURL* easy = curl_easy_init();
    int failures = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            const platform::HttpRequest request = generic_network::CreateRequest(Credentials(), url, kBody, false);
            curl_slist* headers = nullptr;
            for (const platform::HttpHeader& header : request.headers) {
                headers = curl_slist_append(headers, (header.name + ": " + header.value).c_str());
            }
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
            long status = 0;
            if (curl_easy_perform(easy) != CURLE_OK) ++failures;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200) ++failures;
            curl_slist_free_all(headers);
        }
    }
    curl_easy_cleanup(easy);
    if (failures > 0) state.SkipWithError("requests failed");
    state.counters["req/s"] = benchmark::Counter(kRequests, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainEasyLoopSignedPosts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame while 50 requests wait on replies that do not come: what the client adds to
// every frame of a game with a busy network.
void BM_FrameWith50RequestsInFlight(benchmark::State& state) {
    testsupport::LoopbackServer& server = Server();
    engine::VirtualClock clock;
    engine::Application app(clock);
    platform::HttpClient client;
    client.AttachTo(app);
    const std::size_t before = server.OpenConnectionCount();
    for (int i = 0; i < 50; ++i) {
        client.Send(generic_network::CreateRequest(Credentials(), server.BaseUrl() + "/hang", kBody, false),
                    [](platform::HttpResult) {});
    }
    app.PumpUntil([&] { return server.OpenConnectionCount() >= before + 50 && server.RequestCount() > 0; }, 10.0);
    // Let every request reach the server before measuring.
    for (int i = 0; i < 100; ++i) app.RunFrame();
    const bool onlyPoll = state.range(0) == 1;
    for (auto _ : state) {
        if (onlyPoll) {
            client.Poll();
        } else {
            clock.Advance(1.0 / 60);
            app.RunFrame();
        }
    }
    state.counters["in flight"] = static_cast<double>(client.InFlight());
    client.AbortAll();
}
BENCHMARK(BM_FrameWith50RequestsInFlight)->ArgName("poll_only")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame in which 50 replies arrive at once: the requests are held by the server until
// they are all there, then released, and the frame that takes the replies in (reading,
// completing and calling back every transfer) is the one measured.
void BM_FrameCompleting50Requests(benchmark::State& state) {
    constexpr std::size_t kBatch = 50;
    testsupport::LoopbackServer& server = Server();
    server.Route("/held").Hold(200, R"({"ok":true})");
    engine::VirtualClock clock;
    engine::Application app(clock);
    platform::HttpClientSettings settings;
    settings.maxIdleConnections = static_cast<long>(kBatch);
    platform::HttpClient client(settings);
    client.AttachTo(app);
    std::size_t done = 0;
    std::size_t completedInMeasuredFrames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        done = 0;
        for (std::size_t i = 0; i < kBatch; ++i) {
            client.Send(generic_network::CreateRequest(Credentials(), server.BaseUrl() + "/held", kBody, false),
                        [&done](platform::HttpResult) { ++done; });
        }
        if (!app.PumpUntil([&] { return server.HeldCount() >= kBatch; }, 10.0)) {
            state.SkipWithError("the requests did not reach the server");
            break;
        }
        server.Release();
        // Lets the replies reach the client's sockets before the measured frame reads them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        clock.Advance(1.0 / 60);
        app.RunFrame();
        state.PauseTiming();
        completedInMeasuredFrames += done;
        if (!app.PumpUntil([&] { return done >= kBatch; }, 10.0)) {
            state.SkipWithError("the replies did not all arrive");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["completed/frame"] =
        static_cast<double>(completedInMeasuredFrames) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    client.AbortAll();
}
BENCHMARK(BM_FrameCompleting50Requests)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
