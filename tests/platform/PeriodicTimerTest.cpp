#include "platform/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"

using namespace std::chrono_literals;

TEST(PeriodicTimer, OnTheEngineClockTicksKeepToTheirScheduleThroughTheQueueAndStop) {
    engine::VirtualClock clock;
    engine::Application app{clock};
    std::vector<double> ticks;
    std::vector<std::function<void()>> posted;
    int keep = 5;
    auto timer = platform::StartEnginePeriodicTimer(
        1000ms,
        [&] {
            ticks.push_back(app.unscaledTime());
            return --keep > 0;
        },
        [&](std::function<void()> tick) { posted.push_back(std::move(tick)); });
    // Frames of 0.3 s: a timer re-armed from each firing frame would drift by up to a
    // frame per tick; this one fires in the frames holding 1, 2, 3 ... s.
    app.RunFor(3.05, 0.3);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_TRUE(ticks.empty());  // nothing runs until the queue hands it on
    for (auto& tick : posted) tick();
    posted.clear();
    EXPECT_EQ(ticks.size(), 3u);
    app.RunFor(20, 0.3);
    ASSERT_EQ(posted.size(), 20u);
    for (auto& tick : posted) tick();  // the fifth answers false and stops the timer
    EXPECT_EQ(ticks.size(), 5u);
    posted.clear();
    app.RunFor(5, 0.3);
    EXPECT_TRUE(posted.empty());

    // A tick handed on before Stop does not run after it.
    int late = 0;
    auto stopped = platform::StartEnginePeriodicTimer(
        1000ms, [&] { return ++late > 0; }, [&](std::function<void()> tick) { posted.push_back(std::move(tick)); });
    app.RunFor(1.05);
    ASSERT_EQ(posted.size(), 1u);
    stopped->Stop();
    posted[0]();
    EXPECT_EQ(late, 0);
    timer.reset();
}

TEST(PeriodicTimer, OnAThreadOfItsOwnTicksUntilTheTickSaysNoAndStopJoins) {
    std::atomic<int> count{0};
    std::promise<std::thread::id> third;
    auto timer = platform::StartThreadPeriodicTimer(2ms, [&] {
        const int n = ++count;
        if (n == 3) third.set_value(std::this_thread::get_id());
        return n < 3;
    });
    auto done = third.get_future();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_NE(done.get(), std::this_thread::get_id());
    timer->Stop();
    EXPECT_EQ(count.load(), 3);

    // Stopped while it waits: no tick after Stop returns.
    std::atomic<int> never{0};
    auto idle = platform::StartThreadPeriodicTimer(1h, [&] { return ++never > 0; });
    idle->Stop();
    idle->Stop();
    EXPECT_EQ(never.load(), 0);
}
