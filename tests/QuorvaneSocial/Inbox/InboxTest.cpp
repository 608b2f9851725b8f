/*
 * Tests reading the inbox and marking items as read, mostly through the manager and once through
 * the service below it. The backend starts with items of two owners, and a helper pumps frames
 * until a task is done before taking its result. When a request fails, the service logs it and
 * throws with the original error as cause; the manager catches that, logs a second line and
 * returns an empty list or false. The tests tell the two layers apart by their log tags.
 */
#include "QuorvaneSocial/Inbox/InboxManager.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Inbox/InboxOperationException.h"
#include "QuorvaneSocial/Inbox/InboxService.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/SocialTestFixture.h"
#include "support/ConsoleCapture.h"

namespace {

using QuorvaneSocial::Inbox::InboxManager;
using QuorvaneSocial::Inbox::InboxOperationException;
using QuorvaneSocial::Inbox::InboxService;
using QuorvaneSocial::Inbox::Model::InboxItem;
using Json = nlohmann::ordered_json;

constexpr const char* kGetPath = "/inbox/get";
constexpr const char* kReadPath = "/inbox/mark_as_read";

// The metadata is passed as a string even when it holds JSON, so {"coins":5} has to come back as
// the same text and not as an object.
Json Item(int id, const std::string& owner, const std::string& metadata) {
    return {{"id", id},
            {"owner_social_id", owner},
            {"sender_social_id", "s9"},
            {"sender_player_info", {{"player_name", "Nine"}, {"level", 12}}},
            {"metadata", metadata},
            {"created_at", "2027-01-01T00:00:00Z"}};
}

class InboxTest : public socialtest::SocialTest {
protected:
    InboxTest() {
        core->userId = "user-1";
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        backend.WithState([](auto& state) {
            state.players["s1"] = {"user-1", {{"social_id", "s1"}}};
            // Item 2 belongs to s2, so a read by s1 must give 1 and 3 and leave it out.
            state.inbox = {Item(1, "s1", "gift"), Item(2, "s2", "not yours"), Item(3, "s1", R"({"coins":5})")};
        });
    }

    // The reply is taken in while frames are pumped, so Result is asked for only after the wait.
    // Result throws if the task failed, which is why the service's failure is awaited separately
    // below.
    template <typename T>
    T Await(engine::Task<T> task) {
        EXPECT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
        return task.Result();
    }
    std::vector<std::string> ErrorLines(const std::string& tag) const {
        std::vector<std::string> lines;
        for (const std::string& line : console.Texts(engine::LogType::Error)) {
            // The cut removes the tag, its two brackets and the space. For "InboxService" that is
            // 12 + 3 = 15 characters.
            if (line.rfind("<" + tag + "> ", 0) == 0) lines.push_back(line.substr(tag.size() + 3));
        }
        return lines;
    }
    static std::vector<int> Ids(const std::vector<InboxItem>& items) {
        std::vector<int> ids;
        for (const InboxItem& item : items) ids.push_back(item.Id);
        return ids;
    }

    testsupport::ConsoleCapture console;
};

TEST_F(InboxTest, TheOwnersItemsComeInReplyOrderAndMarkedOnesAreGone) {
    const std::vector<InboxItem> items = Await(InboxManager::GetInbox());
    EXPECT_EQ(Ids(items), (std::vector<int>{1, 3}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Metadata, R"({"coins":5})");
    ASSERT_NE(items[0].SenderPlayerInfo, nullptr);
    EXPECT_EQ(items[0].SenderPlayerInfo->PlayerName, "Nine");
    EXPECT_EQ(items[0].CreatedAt, "2027-01-01T00:00:00Z");

    EXPECT_TRUE(Await(InboxManager::MarkAsRead(1)));
    ASSERT_EQ(backend.Calls(kReadPath).size(), 1u);
    EXPECT_EQ(backend.Calls(kReadPath)[0].body["id"], 1);
    EXPECT_TRUE(backend.Calls(kReadPath)[0].body.contains("request_id"));
    // Read again from the backend: the marked item 1 is gone, and 3 is what remains for this
    // owner.
    EXPECT_EQ(Ids(Await(InboxManager::GetInbox())), (std::vector<int>{3}));
    EXPECT_TRUE(console.Texts(engine::LogType::Error).empty());
}

TEST_F(InboxTest, RepliesOfEitherSuccessStatusAreReadAndAbsentItemsAreAnEmptyList) {
    struct Case {
        int status;
        std::string body;
        std::vector<int> ids;
    };
    // A 201 is read just like a 200, and the element 5, which is no object, is skipped without
    // losing 7 and 8 around it. A null list, a missing one and an empty body all mean an empty
    // inbox, not an error, so nothing may be logged.
    const std::vector<Case> cases = {
        {201, Json{{"items", {Item(7, "s1", "m"), 5, Item(8, "s1", "n")}}}.dump(), {7, 8}},
        {200, R"({"items": null})", {}},
        {200, "{}", {}},
        {201, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        backend.Script(kGetPath).Reply(c.status, c.body);
        EXPECT_EQ(Ids(Await(InboxManager::GetInbox())), c.ids);
    }
    EXPECT_TRUE(console.Texts(engine::LogType::Error).empty());
}

TEST_F(InboxTest, AnHttpErrorIsLoggedByBothLayersAndKeptAsTheInnerFailure) {
    backend.Script(kReadPath).Reply(409, R"({"error_code":7,"msg":"x"})");
    EXPECT_FALSE(Await(InboxManager::MarkAsRead(3)));
    // The service's line is built from the reply's error_code and msg, giving "Error 7: x". The
    // manager's line has only the text of the service's exception, so the HTTP detail appears
    // once.
    EXPECT_EQ(ErrorLines("InboxService"), (std::vector<std::string>{"Error marking inbox item as read: Error 7: x"}));
    EXPECT_EQ(ErrorLines("InboxManager"),
              (std::vector<std::string>{"Error marking inbox item as read: Failed to mark inbox item as read"}));

    // The service layer hands the failure on, the HTTP error's text inside it.
    backend.Script(kGetPath).Reply(500, "");
    // Called directly because the manager would turn this failure into an empty list and hide the
    // exception.
    engine::Task<std::vector<InboxItem>> task = InboxService::GetInboxAsync();
    ASSERT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
    try {
        task.Result();
        FAIL() << "no failure";
    } catch (const InboxOperationException& e) {
        EXPECT_STREQ(e.what(), "Failed to retrieve inbox");
        // An empty body supplies neither code nor message, so the code reads 0 and a fixed text
        // stands in for the message.
        EXPECT_EQ(QuorvaneSocial::Core::ExceptionCause::MessageOf(e.InnerException()), "Error 0: Error code is null");
    }
}

TEST_F(InboxTest, ARefusedConnectionGivesAnEmptyListAndTwoLines) {
    // The development hosts point where nothing listens.
    QuorvaneSocial::Social::Instance().SetSocialConfigForTests(
        QuorvaneSocial::SocialConfig(QuorvaneSocial::QuorvaneEnvironment::Development));
    EXPECT_TRUE(Await(InboxManager::GetInbox()).empty());
    const std::vector<std::string> service = ErrorLines("InboxService");
    ASSERT_EQ(service.size(), 1u);
    EXPECT_EQ(service[0].rfind("Error getting inbox: ", 0), 0u);
    // The wording of a connection error comes from the network layer, so the test asks only that
    // some text follows the prefix.
    EXPECT_GT(service[0].size(), std::string("Error getting inbox: ").size());
    EXPECT_EQ(ErrorLines("InboxManager"), (std::vector<std::string>{"Error getting inbox: Failed to retrieve inbox"}));
    EXPECT_TRUE(backend.Calls(kGetPath).empty());
}

TEST_F(InboxTest, WithoutACoreTheTaskFailsAtOnce) {
    QuorvaneCore::Instance = nullptr;
    engine::Task<bool> task = InboxManager::MarkAsRead(1);
    // No frame is pumped before this check: without a core the task must already be complete when
    // the call returns.
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.Result());
    EXPECT_EQ(ErrorLines("InboxManager").size(), 1u);
}

}  // namespace
