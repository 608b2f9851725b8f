/*
 * Drives reading the honor wall and granting an honor against the fake backend. The fixture seeds
 * one player and two honors, and its helpers turn whichever callback runs into one string, so
 * outcomes are compared as text. One test follows a grant through the stored state; the other
 * scripts replies to show which callback a given status and body leads to.
 */
#include "QuorvaneSocial/HonorWall/HonorWall.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/SocialTestFixture.h"
#include "support/ConsoleCapture.h"

namespace {

using QuorvaneSocial::HonorWall::HonorWall;
using QuorvaneSocial::HonorWall::HonorWallOps;
using Json = nlohmann::ordered_json;

constexpr const char* kWallPath = "/honorwall";
constexpr const char* kGrantPath = "/honorwall/grant";

class HonorWallTest : public socialtest::SocialTest {
protected:
    HonorWallTest() {
        core->userId = "user-1";
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        backend.WithState([](auto& state) {
            state.players["s1"] = {"user-1", {{"social_id", "s1"}, {"player_name", "Me"}}};
            // Honor 1 belongs to nobody yet and honor 2 to s7, so there is one record for a grant
            // to fill in and one that is already complete.
            state.honors = {{{"id", 1}, {"name", "First"}, {"description", "d1"}, {"social_id", nullptr},
                             {"player_name", nullptr}, {"unlocked_at", 0}},
                            {{"id", 2}, {"name", "Second"}, {"description", "d2"}, {"social_id", "s7"},
                             {"player_name", "Seven"}, {"unlocked_at", 1798000000}}};
        });
    }

    // What GetHonors hears: "ok" with the list (or "none"), or "error: ...".
    std::string Fetch(HonorWallOps::HonorsPtr* honors = nullptr) {
        // Empty until a callback runs, which is what ends the wait. If neither runs in time the
        // answer is "nothing".
        std::optional<std::string> heard;
        HonorWall::Instance().GetHonors(
            [&](HonorWallOps::HonorsPtr list) {
                // The size is read before the list is moved out. A null list gives "none", which
                // differs from an empty one, "ok 0".
                heard = list ? "ok " + std::to_string(list->size()) : "none";
                if (honors != nullptr) *honors = std::move(list);
            },
            [&](const std::string& e) { heard = "error: " + e; });
        EXPECT_TRUE(PumpUntil([&] { return heard.has_value(); }));
        return heard.value_or("nothing");
    }
    std::string Grant(int id) {
        std::optional<std::string> heard;
        HonorWall::Instance().GrantHonor(id, [&] { heard = "ok"; }, [&](const std::string& e) { heard = "error: " + e; });
        EXPECT_TRUE(PumpUntil([&] { return heard.has_value(); }));
        return heard.value_or("nothing");
    }

    testsupport::ConsoleCapture console;
};

TEST_F(HonorWallTest, TheWallIsReadAndAGrantFillsInThePlayer) {
    HonorWallOps::HonorsPtr honors;
    EXPECT_EQ(Fetch(&honors), "ok 2");
    ASSERT_NE(honors, nullptr);
    EXPECT_EQ((*honors)[0].name, "First");
    EXPECT_EQ((*honors)[0].social_id, std::nullopt);
    EXPECT_EQ((*honors)[1].player_name, "Seven");
    EXPECT_EQ((*honors)[1].unlocked_at, 1798000000);
    ASSERT_EQ(backend.Calls(kWallPath).size(), 1u);
    EXPECT_TRUE(backend.Calls(kWallPath)[0].body.contains("request_id"));

    EXPECT_EQ(Grant(1), "ok");
    EXPECT_EQ(backend.Calls(kGrantPath)[0].body["id"], 1);
    // The grant's success callback carries no record, so the change shows only in a second read of
    // the wall.
    Fetch(&honors);
    EXPECT_EQ((*honors)[0].social_id, "s1");
    EXPECT_EQ((*honors)[0].player_name, "Me");
    EXPECT_EQ(console.Count(engine::LogType::Error), 0u);
}

TEST_F(HonorWallTest, EveryOutcomeReachesTheHostsTwoCallbacks) {
    struct Case {
        int status;
        std::string body;
        std::string fetch;
    };
    // With status 200, elements that are not objects are skipped: of {"id":3}, 7 and "x" one
    // remains. A 201 or an empty body is a success with a null list, even when the 201 carries
    // records.
    const std::vector<Case> cases = {
        {200, "[]", "ok 0"},
        {200, R"([{"id":3}, 7, "x"])", "ok 1"},
        {201, R"([{"id":3}])", "none"},
        {200, "", "none"},
        {404, R"({"error_code":404,"msg":"no wall"})", "error: no wall"},
        {500, "", "error: Error code is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        backend.Script(kWallPath).Reply(c.status, c.body);
        EXPECT_EQ(Fetch(), c.fetch);
    }
    // A body that is not a list is an error, whatever it holds.
    backend.Script(kWallPath).Reply(200, R"({"honors":[]})");
    EXPECT_EQ(Fetch().rfind("error: ", 0), 0u);

    backend.Script(kGrantPath).Reply(201);
    EXPECT_EQ(Grant(1), "ok");
    // The scripted 201 is used up, so the stored state answers this one, and it has no honor 99.
    EXPECT_EQ(Grant(99), "error: honor not found");
}

}  // namespace
