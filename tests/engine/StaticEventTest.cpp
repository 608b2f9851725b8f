/*
 * Checks that an event's handlers run in the order they were added, that changes made by a running
 * handler wait for the next raise, and that concurrent adds and removes lose nothing.
 */
#include "engine/StaticEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using engine::StaticEvent;

TEST(StaticEvent, RaisesInAddOrderAndRemovesByToken) {
    StaticEvent<int> event;
    std::vector<std::string> calls;
    auto a = event.Add([&](int v) { calls.push_back("a" + std::to_string(v)); });
    event.Add([&](int v) { calls.push_back("b" + std::to_string(v)); });
    event.Add([&](int v) { calls.push_back("c" + std::to_string(v)); });
    event.Raise(1);
    EXPECT_TRUE(event.Remove(a));
    EXPECT_FALSE(event.Remove(a));
    event.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "b2", "c2"}));
}

TEST(StaticEvent, ChangesDuringARaiseTakeEffectOnTheNextRaise) {
    StaticEvent<> event;
    std::vector<std::string> calls;
    // Declared ahead of the first handler, which captures it by reference and reads it only when
    // raised, after the real token is assigned.
    StaticEvent<>::Token second = 0;
    event.Add([&] {
        calls.push_back("first");
        event.Remove(second);
        event.Add([&] { calls.push_back("added"); });
    });
    second = event.Add([&] { calls.push_back("second"); });
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    // This raise adds another handler too, which would first run on a third.
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(StaticEvent, ConcurrentWritersLoseNoHandler) {
    StaticEvent<> event;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // Of the 500 handlers a thread adds, the 250 with even i go again, leaving 4 x 250
                // = 1000.
                auto token = event.Add([] {});
                if (i % 2 == 0) event.Remove(token);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(event.Count(), 4u * 250u);
}
