// Echo round trips through the chat transport on a main loop running frames back to
// back, against a plain synchronous Beast client on the same echo server: what the
// I/O thread, the main-thread queue and the tasks cost on top of the wire.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Core/NativeWebSocketClient.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "support/LoopbackWebSocketServer.h"

namespace {

// Both benchmarks share one server, constructed on the first call and kept until the process
// exits; the flag limits SetEcho to that first call.
testsupport::LoopbackWebSocketServer& EchoServer() {
    static testsupport::LoopbackWebSocketServer server;
    static bool echoing = false;
    if (!echoing) {
        server.SetEcho(true);
        echoing = true;
    }
    return server;
}

// The letters cycle, so index 25 is z and index 26 is a again; the x fill only sets the length.
std::string Payload(std::int64_t size) {
    std::string text(static_cast<std::size_t>(size), 'x');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Keeps one message in flight: each pass sends, then runs frames until the handler has counted the
// echo. Connecting and closing stay outside the timed loop.
void BM_TransportEchoRoundTrip(benchmark::State& state) {
    testsupport::LoopbackWebSocketServer& server = EchoServer();
    const std::string payload = Payload(state.range(0));
    engine::VirtualClock clock;
    engine::Application app(clock);
    NativeWebSocketClient client;
    std::size_t received = 0;
    bool intact = true;
    client.OnMessage.Add([&](const std::vector<std::uint8_t>& message) {
        // Once false, intact stays false, so a single echo of another length is still known when
        // the loop has ended.
        intact = intact && message.size() == payload.size();
        ++received;
    });
    engine::Task<void> connect = client.ConnectAsync(server.Url("/echo"), std::nullopt);
    // A completed connect task is not enough to go on: the state must be Open as well.
    if (!app.PumpUntil([&] { return connect.IsCompleted(); }, 10.0) || client.State() != WebSocketState::Open) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        // Taken before the send: with 4 echoes counted so far, the pass ends when received reaches
        // 5.
        const std::size_t want = received + 1;
        engine::Task<void> send = client.SendTextAsync(payload);
        while (received < want) app.RunFrame();
        if (send.IsFaulted()) {
            state.SkipWithError("send failed");
            break;
        }
    }
    if (!intact) state.SkipWithError("an echo came back changed");
    engine::Task<void> close = client.CloseAsync();
    app.PumpUntil([&] { return close.IsCompleted(); }, 10.0);
    // The library multiplies this 1 by the iteration count and divides by the elapsed time, giving
    // round trips per second.
    state.counters["trips/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    // Doubled because the payload travels out and back: 4096 bytes count as 8192 per pass.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
// Wall time, since a trip also spends time waiting and on other threads, which this thread's CPU
// time would miss.
BENCHMARK(BM_TransportEchoRoundTrip)->Arg(64)->Arg(4096)->Arg(100 * 1024)->UseRealTime();

// Uses the same server, payloads and sizes as above but no frames or tasks, so rows of equal size
// can be set side by side.
void BM_PlainBeastEchoRoundTrip(benchmark::State& state) {
    testsupport::LoopbackWebSocketServer& server = EchoServer();
    const std::string payload = Payload(state.range(0));
    testsupport::PlainWebSocketEchoClient client(server.Port());
    for (auto _ : state) {
        if (client.RoundTrip(payload) != payload.size()) {
            state.SkipWithError("an echo came back changed");
            break;
        }
    }
    state.counters["trips/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_PlainBeastEchoRoundTrip)->Arg(64)->Arg(4096)->Arg(100 * 1024)->UseRealTime();

}  // namespace
