#include "QuorvaneSocial/CachingSystem/GenericCachingSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

namespace {

using QuorvaneSocial::CachingSystem::GenericCachingSystem;

// A cache of numbers whose fetches the test answers by hand.
class NumberCache final : public GenericCachingSystem<int> {
public:
    NumberCache(DataRequestAction action, int interval) : GenericCachingSystem(std::move(action), interval) {}
    NumberCache(DataRequestAction action, int interval, Value initial)
        : GenericCachingSystem(std::move(action), interval, std::move(initial)) {}
};

struct CacheTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app{clock};
    testsupport::ConsoleCapture console;

    struct Fetch {
        NumberCache::ResponseCallback onSuccess;
        NumberCache::ErrorCallback onError;
    };
    std::vector<Fetch> fetches;
    std::shared_ptr<NumberCache> cache = Make(30);
    std::vector<std::string> heard;

    CacheTest() { QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug); }

    std::shared_ptr<NumberCache> Make(int interval, NumberCache::Value initial = nullptr) {
        auto action = [this](NumberCache::ResponseCallback onSuccess, NumberCache::ErrorCallback onError) {
            fetches.push_back({std::move(onSuccess), std::move(onError)});
        };
        return initial ? std::make_shared<NumberCache>(action, interval, std::move(initial))
                       : std::make_shared<NumberCache>(action, interval);
    }
    // A caller that writes down what it hears under its name.
    void Get(const std::string& name) {
        cache->GetData([this, name](const NumberCache::Value& v) { heard.push_back(name + "=" + std::to_string(*v)); },
                       [this, name](const std::string& e) { heard.push_back(name + "!" + e); });
    }
};

TEST_F(CacheTest, MissesShareOneFetchAndAFailureIsHeardOnlyByItsStarter) {
    Get("a");
    Get("b");
    ASSERT_EQ(fetches.size(), 1u);
    fetches[0].onError("down");
    EXPECT_EQ(heard, (std::vector<std::string>{"a!down"}));

    // The next miss starts a fetch of its own, whose success answers everyone waiting.
    Get("c");
    ASSERT_EQ(fetches.size(), 2u);
    fetches[1].onSuccess(std::make_shared<int>(7));
    EXPECT_EQ(heard, (std::vector<std::string>{"a!down", "a=7", "b=7", "c=7"}));

    // Fresh now: answered within the call, with no fetch.
    Get("d");
    EXPECT_EQ(fetches.size(), 2u);
    EXPECT_EQ(heard.back(), "d=7");
}

TEST_F(CacheTest, FreshnessFollowsTheUtcClockWhateverLocalTimeDoes) {
    Get("a");
    fetches[0].onSuccess(std::make_shared<int>(1));

    clock.Advance(30);
    Get("within");
    EXPECT_EQ(fetches.size(), 1u);

    // Local time falls back an hour while 31 s pass: the value is stale all the same.
    clock.SetUtcOffsetMinutes(-60);
    clock.Advance(1);
    Get("stale");
    EXPECT_EQ(fetches.size(), 2u);
    fetches[1].onSuccess(std::make_shared<int>(2));

    // A UTC clock set back counts as fresh.
    clock.SetUtcNowMs(clock.UtcNowMs() - 3'600'000);
    Get("back");
    EXPECT_EQ(fetches.size(), 2u);
    EXPECT_EQ(heard, (std::vector<std::string>{"a=1", "within=1", "stale=2", "back=2"}));
}

TEST_F(CacheTest, AnInitialValueIsFreshFromNowAndClearCacheDropsTheWaiters) {
    cache = Make(30, std::make_shared<int>(5));
    Get("a");
    EXPECT_TRUE(fetches.empty());

    cache->ClearCache();
    Get("b");
    ASSERT_EQ(fetches.size(), 1u);
    cache->ClearCache();  // b is dropped unanswered and the next miss fetches anew
    Get("c");
    ASSERT_EQ(fetches.size(), 2u);
    fetches[1].onSuccess(std::make_shared<int>(6));
    EXPECT_EQ(heard, (std::vector<std::string>{"a=5", "c=6"}));
}

TEST_F(CacheTest, AWaiterThatThrowsOrAsksAgainLosesNobody) {
    cache->GetData([](const NumberCache::Value&) { throw std::runtime_error("host broke"); }, {});
    cache->GetData(
        [this](const NumberCache::Value&) {
            // Re-entrant: the new value is already cached, so this is answered at once.
            Get("inner");
            cache->ClearCache();
            Get("after-clear");
        },
        {});
    Get("last");
    ASSERT_EQ(fetches.size(), 1u);
    fetches[0].onSuccess(std::make_shared<int>(3));

    EXPECT_EQ(heard, (std::vector<std::string>{"inner=3", "last=3"}));
    EXPECT_EQ(console.Count(engine::LogType::Error, "A waiting callback failed: host broke"), 1u);
    // The waiter's ClearCache started a clean fetch of its own.
    ASSERT_EQ(fetches.size(), 2u);
    fetches[1].onSuccess(std::make_shared<int>(4));
    EXPECT_EQ(heard.back(), "after-clear=4");
}

TEST_F(CacheTest, AReplyAfterTheCacheIsGoneRunsNothing) {
    Get("a");
    ASSERT_EQ(fetches.size(), 1u);
    cache.reset();
    fetches[0].onSuccess(std::make_shared<int>(1));
    fetches[0].onError("late");
    EXPECT_TRUE(heard.empty());
}

TEST_F(CacheTest, AFetchThatCannotStartFailsItsStarterAndFreesTheCache) {
    bool fail = true;
    cache = std::make_shared<NumberCache>(
        [&](NumberCache::ResponseCallback onSuccess, NumberCache::ErrorCallback) {
            if (fail) throw std::runtime_error("no core");
            onSuccess(std::make_shared<int>(9));
        },
        30);
    Get("a");
    fail = false;
    Get("b");
    EXPECT_EQ(heard, (std::vector<std::string>{"a!no core", "a=9", "b=9"}));
}

}  // namespace
