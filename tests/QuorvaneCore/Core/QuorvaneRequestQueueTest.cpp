/*
 * Drives a request queue with a scripted fake sender and a simulated frame clock, then checks what
 * was sent, what stayed queued and what was logged. Requests carry a small number in their body,
 * so order, loss and duplication show up as plain integer lists. Most tests let frames pump the
 * queue, because sending and the back-off advance with the pump and not with Enqueue. The last
 * test leaves the simulation: it forks a real process that queues events into a database file,
 * kills it at a random moment and compares the file with what the child had reported.
 */
#include "QuorvaneCore/Core/QuorvaneRequestQueue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "support/TempDir.h"

using coretest::FakeSender;
using engine::LogType;

namespace {

// For one-digit numbers the body is {"n":1}, exactly 7 bytes. The refusal test expects that size
// in its log line, so changing this format breaks it.
QuorvaneRequest Numbered(int n) { return QuorvaneRequest("/v3/event", R"({"n":)" + std::to_string(n) + "}"); }

// Reads the numbers back in queue order, head first. A body without an integer "n" makes the JSON
// library throw, which fails the test instead of yielding a wrong list.
std::vector<int> Numbers(const QuorvaneRequestQueue& queue) {
    std::vector<int> numbers;
    for (const QuorvaneRequest& request : queue.Pending()) {
        numbers.push_back(nlohmann::json::parse(request.data).at("n").get<int>());
    }
    return numbers;
}

// Half-open: Range(0, 3) gives 0, 1, 2, and equal bounds give an empty list.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

// Member order matters: the queue is declared after the directory, so it is destroyed first and
// has let go of its database before the directory object goes. The clock, console and frame loop
// come from the base class and outlive both.
struct QueueTest : ::testing::Test, coretest::SdkFixture {
    testsupport::TempDir dir{"queue"};
    QuorvaneRequestQueue queue;
    std::shared_ptr<FakeSender> sender = std::make_shared<FakeSender>();

    // The queue pumped every frame, online with the fake sender.
    void Online() {
        queue.SetBackendUrl("https://sdk.example.test/");
        queue.SetSender(sender);
        app.AddHook(engine::FramePhase::Update, [this] { queue.Pump(); });
    }
};

}  // namespace

TEST_F(QueueTest, RequestsKeepTheirOrderInMemoryAndAcrossReopening) {
    // These three are queued before there is a file. Open has to carry them into the database
    // ahead of the later ones, which is why the list below must read 0 to 5 without a gap.
    for (int i = 0; i < 3; ++i) queue.Enqueue(Numbered(i));
    ASSERT_TRUE(queue.Open(dir / "q.db"));
    EXPECT_TRUE(queue.IsDurable());
    for (int i = 3; i < 6; ++i) queue.Enqueue(Numbered(i));
    EXPECT_EQ(Numbers(queue), Range(0, 6));

    // The first queue still has the file open here, so this second one can see only what was
    // really written to the database, not what the first holds in memory.
    QuorvaneRequestQueue reopened;
    ASSERT_TRUE(reopened.Open(dir / "q.db"));
    EXPECT_EQ(reopened.Count(), 6u);
    reopened.Enqueue(Numbered(6));
    EXPECT_EQ(Numbers(reopened), Range(0, 7));
    const QuorvaneRequest first = reopened.Pending().front();
    EXPECT_EQ(first.url, "/v3/event");
    EXPECT_EQ(first.tryCount, 0);
}

TEST_F(QueueTest, NothingIsSentWithoutABackendOrASender) {
    app.AddHook(engine::FramePhase::Update, [this] { queue.Pump(); });
    queue.Enqueue(Numbered(0));
    // The two missing pieces are tested one at a time: first a sender without a backend, then a
    // backend without a sender. A second of frames in each state must neither send nor lose the
    // request.
    queue.SetSender(sender);
    app.RunFor(1.0);  // no backend
    queue.SetSender(nullptr);
    queue.SetBackendUrl("https://sdk.example.test");
    app.RunFor(1.0);  // no sender
    EXPECT_TRUE(sender->sent.empty());
    EXPECT_EQ(Numbers(queue), Range(0, 1));
    queue.SetSender(sender);
    // A single frame is enough, which also shows that the idle pumps before it were not counted as
    // failed tries and started no back-off.
    app.RunFrames(1);
    ASSERT_EQ(sender->sent.size(), 1u);
    EXPECT_EQ(sender->sent[0].url, "https://sdk.example.test/v3/event");
    EXPECT_EQ(sender->sent[0].body, R"({"n":0})");
    EXPECT_EQ(queue.Count(), 0u);
}

TEST_F(QueueTest, A2xxDeliversAFinalRefusalDropsAndEverythingElseIsRetried) {
    enum class Fate { Delivered, Dropped, Retried };
    struct Case {
        int status;
        Fate fate;
    };
    // The table covers the edges of the ranges (199, 200, 299, 300, 400, 499, 500, 599) and the
    // 4xx codes that are exceptions: 401, 403, 408, 425 and 429 are retried while the other listed
    // ones drop the request. Status 0 stands for no answer at all.
    const std::vector<Case> cases = {
        {200, Fate::Delivered}, {201, Fate::Delivered}, {204, Fate::Delivered}, {299, Fate::Delivered},
        {400, Fate::Dropped},   {401, Fate::Retried},   {403, Fate::Retried},   {404, Fate::Dropped},
        {410, Fate::Dropped},   {413, Fate::Dropped},   {422, Fate::Dropped},   {499, Fate::Dropped},
        {0, Fate::Retried},     {199, Fate::Retried},   {300, Fate::Retried},   {304, Fate::Retried},
        {408, Fate::Retried},   {425, Fate::Retried},   {429, Fate::Retried},   {500, Fate::Retried},
        {503, Fate::Retried},   {599, Fate::Retried},
    };
    // The refusal line checked below is one of the SDK's own lines, which are off at the default
    // level.
    QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        console.Clear();
        sender->sent.clear();
        // A fresh database starts without a back-off.
        ASSERT_TRUE(queue.Open(dir / ("q" + std::to_string(c.status) + ".db")));
        // The first request receives the scripted status. The second one shows whether the queue
        // moved on or stayed behind its head.
        queue.Enqueue(Numbered(1));
        queue.Enqueue(Numbered(2));
        // Just one status is scripted. Once the script is used up the fake sender answers with a
        // success, so the second request is delivered if it is sent.
        sender->script = {c.status};
        app.RunFrames(1);
        if (c.fate != Fate::Retried) {
            // Gone either way, and the next one follows in the same frame, with no back-off.
            EXPECT_EQ(queue.Count(), 0u);
            ASSERT_EQ(sender->sent.size(), 2u);
            EXPECT_EQ(sender->sent[1].body, R"({"n":2})");
            EXPECT_EQ(queue.ConsecutiveFailures(), 0);
            // A refusal says which request and why, but not what it carried.
            const std::vector<std::string> errors = console.Texts(LogType::Error);
            if (c.fate == Fate::Dropped) {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0], "<QUEUE> The backend refused the request to /v3/event with status " +
                                         std::to_string(c.status) + "; it was dropped (7 bytes)");
            } else {
                EXPECT_TRUE(errors.empty());
            }
            continue;
        }
        // A retry keeps the head in place and holds back everything behind it, so the order
        // survives a failure: both remain and one send was made.
        ASSERT_EQ(Numbers(queue), (std::vector<int>{1, 2}));
        ASSERT_EQ(sender->sent.size(), 1u);
        const QuorvaneRequest head = queue.Pending().front();
        EXPECT_EQ(head.tryCount, 1);
        // No frame has run since the failed try, so the simulated clock still shows the moment
        // that was stamped on the request.
        EXPECT_EQ(head.lastTryTS, clock.UtcNowMs());
        EXPECT_EQ(head.statusCode, c.status);
        EXPECT_EQ(head.isOffline, c.status == 0);
        EXPECT_EQ(queue.Pending().back().tryCount, 0);
        EXPECT_EQ(queue.ConsecutiveFailures(), 1);
        EXPECT_TRUE(console.Texts(LogType::Error).empty());
        // The failure count resets with the next delivery.
        sender->script.clear();
        // One failure means one base wait. The extra 0.05 s leaves room for the frame that notices
        // the wait is over, and both requests then go out in it.
        app.RunFor(QuorvaneRequestQueue::BackoffBaseSeconds + 0.05);
        EXPECT_EQ(queue.Count(), 0u);
        EXPECT_EQ(queue.ConsecutiveFailures(), 0);
    }
}

TEST_F(QueueTest, AFailingBackendIsRetriedWithACappedDoublingBackOffOnTheEngineClock) {
    Online();
    queue.Enqueue(Numbered(0));
    queue.Enqueue(Numbered(1));
    // Nine failures, then successes. The waits add up to 1+2+4+8+16+32+60+60+60 = 243 s, and with
    // at most one 0.05 s frame of lag per wait the whole run fits into the 250 s below.
    sender->script = std::deque<int>(9, 500);
    app.RunFor(250.0, 0.05);

    // Sent at once, then after waits of 1, 2, 4, 8, 16, 32 and 60 (the cap) seconds, then
    // 60 again, each counted from the failed try and met within a frame.
    const double step = 0.05;
    const std::vector<double> waits = {1, 2, 4, 8, 16, 32, 60, 60, 60};
    // Nine failed tries, the tenth that succeeds and the one send of the second request make 11.
    ASSERT_EQ(sender->sent.size(), waits.size() + 2);
    EXPECT_NEAR(sender->sent[0].atUnscaledTime, step, 1e-9);
    for (std::size_t i = 0; i < waits.size(); ++i) {
        const double waited = sender->sent[i + 1].atUnscaledTime - sender->sent[i].atUnscaledTime;
        // The lower bound proves the wait is not cut short, the upper one that it ends at the next
        // frame. The 1e-6 absorbs rounding from adding up frame times.
        EXPECT_GE(waited, waits[i] - 1e-6) << i;
        EXPECT_LE(waited, waits[i] + step + 1e-6) << i;
        EXPECT_EQ(sender->sent[i].body, R"({"n":0})") << "the head is retried, never skipped";
    }
    // The tenth try succeeded, and the next request went straight after it.
    EXPECT_EQ(sender->sent[waits.size()].body, R"({"n":0})");
    EXPECT_EQ(sender->sent.back().body, R"({"n":1})");
    EXPECT_EQ(sender->sent.back().atUnscaledTime, sender->sent[waits.size()].atUnscaledTime);
    EXPECT_EQ(queue.Count(), 0u);
    // A very long run of failures must still give the cap; doubling a thousand times without one
    // would leave the range of any integer type.
    EXPECT_EQ(QuorvaneRequestQueue::BackoffDelay(1000), QuorvaneRequestQueue::BackoffMaxSeconds);
}

TEST_F(QueueTest, OneRequestIsInFlightAtATimeAndLateAnswersAreIgnored) {
    Online();
    // Sends stay open until Answer is called. A full second of frames with one open must therefore
    // not start another.
    sender->holdAnswers = true;
    for (int i = 0; i < 3; ++i) queue.Enqueue(Numbered(i));
    app.RunFor(1.0);
    ASSERT_EQ(sender->sent.size(), 1u);
    EXPECT_TRUE(queue.IsSending());
    sender->Answer(200);
    app.RunFrames(1);
    ASSERT_EQ(sender->sent.size(), 2u);
    EXPECT_EQ(sender->sent[1].body, R"({"n":1})");

    // The queue is swapped while a send is out: its answer must not touch the new one.
    queue.Close();
    // Close has emptied the queue of requests 1 and 2. If the late answer for request 1 were
    // applied to the current head, it would remove 7 and the list would be empty.
    queue.Enqueue(Numbered(7));
    sender->Answer(200);
    EXPECT_EQ(Numbers(queue), (std::vector<int>{7}));

    // An answer that arrives after the queue is gone is dropped.
    auto doomed = std::make_unique<QuorvaneRequestQueue>();
    doomed->SetBackendUrl("https://sdk.example.test");
    doomed->SetSender(sender);
    doomed->Enqueue(Numbered(9));
    doomed->Pump();
    doomed.reset();
    // No frame has run since, so the fixture's own queue has sent nothing and the one held answer
    // belongs to the destroyed queue.
    ASSERT_EQ(sender->held.size(), 1u);
    sender->Answer(200);
    EXPECT_EQ(Numbers(queue), (std::vector<int>{7}));
}

TEST_F(QueueTest, TheQueueIsBoundedAndDropsTheOldestWithOneLinePerBurst) {
    QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    const int max = static_cast<int>(QuorvaneRequestQueue::MaxQueuedRequests);
    // Five more than fit: 0 to 4 are pushed out, leaving 5 to max + 4. The five drops together may
    // log one line.
    for (int i = 0; i < max + 5; ++i) queue.Enqueue(Numbered(i));
    EXPECT_EQ(queue.Count(), QuorvaneRequestQueue::MaxQueuedRequests);
    std::vector<int> numbers = Numbers(queue);
    EXPECT_EQ(numbers.front(), 5);
    EXPECT_EQ(numbers.back(), max + 4);
    EXPECT_EQ(console.Count(LogType::Error, "The request queue is full"), 1u);

    // Room made by a delivery ends the burst; the next overflow is a new one.
    queue.SetBackendUrl("https://sdk.example.test");
    queue.SetSender(sender);
    // With the answer held, one pump sends exactly one request. Immediate answers would let the
    // same pump go on to the next ones and free more than one place.
    sender->holdAnswers = true;
    queue.Pump();
    sender->Answer(200);
    queue.SetSender(nullptr);
    EXPECT_EQ(queue.Count(), QuorvaneRequestQueue::MaxQueuedRequests - 1);
    // This one takes the free place, so nothing is dropped and no line is logged. The next two
    // push out 6 and 7, which is a new burst with a single line, and 8 becomes the head.
    queue.Enqueue(Numbered(max + 5));
    EXPECT_EQ(console.Count(LogType::Error, "The request queue is full"), 1u);
    queue.Enqueue(Numbered(max + 6));
    queue.Enqueue(Numbered(max + 7));
    EXPECT_EQ(console.Count(LogType::Error, "The request queue is full"), 2u);
    EXPECT_EQ(queue.Count(), QuorvaneRequestQueue::MaxQueuedRequests);
    EXPECT_EQ(Numbers(queue).front(), 8);
}

TEST_F(QueueTest, AFileThatIsNotADatabaseIsMovedAsideAndANewQueueStarted) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // Open looks at it.
    std::ofstream(dir / "q.db") << "this is not a database, it is a note";
    ASSERT_TRUE(queue.Open(dir / "q.db"));
    queue.Enqueue(Numbered(1));
    EXPECT_EQ(Numbers(queue), (std::vector<int>{1}));
    // Counts the files whose name begins with the marker; rfind with position 0 can match only at
    // the start.
    const auto asideCount = [&] {
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().rfind("q.db.broken-", 0) == 0) ++aside;
        }
        return aside;
    };
    EXPECT_EQ(asideCount(), 1);
    // Said at the default log level, where the SDK's own lines are off.
    EXPECT_EQ(console.Count(LogType::Error, "could not be used"), 1u);

    // Damaged again at the same clock (every headless start has the same): the first copy stays.
    queue.Close();
    std::ofstream(dir / "q.db", std::ios::trunc) << "damaged once more";
    ASSERT_TRUE(queue.Open(dir / "q.db"));
    EXPECT_EQ(asideCount(), 2);
    EXPECT_EQ(console.Count(LogType::Error, "could not be used"), 2u);
}

// The durability promise: once Enqueue returned, the request is on its way to the
// disk, and killing the process at any moment afterwards loses none of them.
TEST(QueueKillTest, AKilledProcessLosesNothingItQueued) {
    // The seed is printed and can be set from outside, so a failing run can be repeated with the
    // same random choices. The exact kill moment still depends on the scheduler.
    std::uint32_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("QUEUE_KILL_SEED")) seed = static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10));
    std::cout << "[ kill test ] seed " << seed << " (QUEUE_KILL_SEED=" << seed << " repeats it)" << std::endl;
    SCOPED_TRACE("QUEUE_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    testsupport::TempDir dir("queue-kill");
    const std::filesystem::path file = dir / "queue.db";

    int stored = 0;  // what the queue held after the last kill
    for (int iteration = 0; iteration < 30; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        // The child is killed after a random number of reports plus a random delay of up to 400
        // microseconds, which spreads the kills over different points inside a write.
        const int reportsBeforeKill = std::uniform_int_distribution<int>(1, 150)(random);
        const int spinMicroseconds = std::uniform_int_distribution<int>(0, 400)(random);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            // Events go the whole way: facade, record, core, durable queue.
            QuorvaneCore core;
            QuorvaneCore::Instance = &core;
            // _exit leaves without running the exit handlers or flushing the streams copied from
            // the parent. Codes 3 and 4 show up in the parent's check that the child died by a
            // signal.
            if (!core.RequestQueue().Open(file)) _exit(3);
            // Numbering continues where the file ended, so over all iterations the database must
            // read 0, 1, 2 and so on. The loop ends by the kill or by a failed write.
            for (int n = stored;; ++n) {
                Quorvane::Event("kill_test", n);
                // The report follows the event, so a number in the pipe proves that its Event call
                // had returned. Writes this small are atomic on a pipe, so a kill cannot leave
                // half a number.
                if (write(pipeFds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
            }
        }
        // As long as the parent held its own write end, reading would never reach end of file
        // after the child's death and the draining loop below would hang.
        close(pipeFds[1]);
        std::vector<int> reported;
        // Collects one whole integer, even from short reads. False means end of file or an error.
        auto readOne = [&]() {
            int n = 0;
            std::size_t got = 0;
            while (got < sizeof n) {
                const ssize_t r = read(pipeFds[0], reinterpret_cast<char*>(&n) + got, sizeof n - got);
                if (r <= 0) return false;
                got += static_cast<std::size_t>(r);
            }
            reported.push_back(n);
            return true;
        };
        while (static_cast<int>(reported.size()) < reportsBeforeKill && readOne()) {
        }
        // Spins instead of sleeping, since a sleep can overshoot delays this short.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicroseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
        kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child also ensures that it is gone and its file locks are released
        // before the database is opened.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << status;
        // Whatever was reported before the kill is still in the pipe.
        while (readOne()) {
        }
        close(pipeFds[0]);
        const int reportedEnd = stored + static_cast<int>(reported.size());
        ASSERT_EQ(reported, Range(stored, reportedEnd));

        {
            // The raw check has to come before the queue opens the file: Open moves an unusable
            // database aside and starts a new one, which would hide the damage. Without the create
            // flag a missing file fails here too.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            sqlite3_stmt* check = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
            sqlite3_finalize(check);
            sqlite3_close(db);
        }
        QuorvaneRequestQueue reopened;
        ASSERT_TRUE(reopened.Open(file));
        std::vector<int> levels;
        for (const QuorvaneRequest& request : reopened.Pending()) {
            levels.push_back(nlohmann::json::parse(request.data).at("level").get<int>());
        }
        // Every reported event is there, in order, with no gap; at most one more follows
        // (committed, but killed before it could say so).
        const int count = static_cast<int>(levels.size());
        // With 40 stored earlier and 12 reported now, reportedEnd is 52, so the file must hold 52
        // or 53 requests.
        ASSERT_GE(count, reportedEnd);
        ASSERT_LE(count, reportedEnd + 1);
        ASSERT_EQ(levels, Range(0, count));
        // Takes the real count, including a possible unreported last event, so the next child does
        // not reuse its number.
        stored = count;
    }
}
