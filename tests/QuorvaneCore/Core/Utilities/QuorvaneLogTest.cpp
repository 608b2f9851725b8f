/*
 * Tests the logger's two outputs, which are switched independently: console lines depend on the
 * log level, while breadcrumbs, reports and custom keys for the crash reporter depend on a core
 * whose adapter says it is available. ScopedCore supplies such a core, and its firebase() object
 * records what the logger sends and can be told to fail. The logger keeps static state, so each
 * test starts from a reset. Order matters in that state: the first GetInstance fixes the level
 * until UpdateLogLevel changes it, and custom keys wait until OnCrashlyticsReady has been
 * accepted.
 */
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneCore/Core/Utilities/CrashContext.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

using engine::LogType;
using Line = testsupport::ConsoleCapture::Line;
using Strings = std::vector<std::string>;

namespace {

// Members are built in the order declared and destroyed in reverse, so the state is reset before
// the console capture starts, and the capture ends before the reset object goes.
class QuorvaneLogTest : public ::testing::Test {
protected:
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
};

}  // namespace

TEST_F(QuorvaneLogTest, ConsoleOnlyAtDebugBreadcrumbsWheneverTheReporterIsReady) {
    struct Case {
        const char* name;
        // When false, the static log calls run with no logger in existence, and the level of the
        // row is not used.
        bool createLogger;
        QuorvaneLogLevel level;
        bool reporter;  // a core with an available crash reporter
        std::vector<Line> console;
        Strings breadcrumbs;
    };
    // The first two rows differ in level alone: Prod silences the console but sends the same three
    // breadcrumbs. Without a reporter the console still prints. With no logger, breadcrumbs still
    // go out, but the initialization entry is missing and the console stays silent.
    const std::vector<Case> cases = {
        {"debug with reporter", true, QuorvaneLogLevel::Debug, true,
         {{LogType::Log, "<F> hello"}, {LogType::Error, "<F> bad"}},
         {"INIT|QuorvaneLog|Initialized with level: Debug", "INFO|F|hello", "ERROR|F|bad"}},
        {"prod with reporter", true, QuorvaneLogLevel::Prod, true, {},
         {"INIT|QuorvaneLog|Initialized with level: Prod", "INFO|F|hello", "ERROR|F|bad"}},
        {"debug without reporter", true, QuorvaneLogLevel::Debug, false,
         {{LogType::Log, "<F> hello"}, {LogType::Error, "<F> bad"}}, {}},
        {"no logger yet", false, QuorvaneLogLevel::Debug, true, {}, {"INFO|F|hello", "ERROR|F|bad"}},
    };
    for (const Case& c : cases) {
        // Every row needs a fresh logger. Without this reset, GetInstance would keep the level of
        // the first row and send no new initialization breadcrumb.
        testsupport::ScopedSdkReset caseReset;
        console.Clear();
        testsupport::ScopedCore core;
        // Has to come before the logger is created, because creating it already sends a breadcrumb
        // if the reporter is available.
        core.firebase().SetAvailable(c.reporter);
        if (c.createLogger) QuorvaneLog::GetInstance(c.level);
        QuorvaneLog::Log("F", "hello");
        QuorvaneLog::LogError("F", "bad", false);
        EXPECT_EQ(console.Lines(), c.console) << c.name;
        EXPECT_EQ(core.firebase().Messages(), c.breadcrumbs) << c.name;
        // The errors were logged with the critical flag false, so they leave breadcrumbs but no
        // exception report.
        EXPECT_TRUE(core.firebase().Exceptions().empty()) << c.name;
    }
}

TEST_F(QuorvaneLogTest, FormatsPositionalPlaceholdersButNotPlainMessages) {
    QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    // Placeholders pick arguments by position and may carry a format: {2:.4f} turns 2.5 into
    // 2.5000.
    QuorvaneLog::Log("POSTBID", "Updated eCPM: unit[{0}] {1}: {2:.4f}", 1, "id-b", 2.5);
    QuorvaneLog::Log("JSON", R"({"a": {0}})");  // no arguments: taken as it stands
    EXPECT_EQ(console.Texts(LogType::Log),
              (Strings{"<POSTBID> Updated eCPM: unit[1] id-b: 2.5000", R"(<JSON> {"a": {0}})"}));
}

TEST_F(QuorvaneLogTest, CriticalErrorsSendANonFatalReportOnlyWhenReady) {
    testsupport::ScopedCore core;
    QuorvaneLog::GetInstance(QuorvaneLogLevel::Prod);
    // The level is Prod, which shows that reports do not depend on console output. The tag goes in
    // square brackets in front of the message.
    QuorvaneLog::LogError("ADS", "load failed", true);
    QuorvaneLog::LogError("ADS", "minor", false);
    EXPECT_EQ(core.firebase().Exceptions(), Strings{"[ADS] load failed"});

    // Three ways of not being ready follow: the reporter is unavailable, the adapter is gone, and
    // there is no core at all. None may crash or send a report.
    core.firebase().SetAvailable(false);
    QuorvaneLog::LogError("ADS", "while unavailable", true);
    // Made available again so that the next call is stopped by the missing adapter and not by this
    // switch.
    core.firebase().SetAvailable(true);
    core.core().FirebaseQuorvaneAdapter.reset();
    QuorvaneLog::LogError("ADS", "without adapter", true);
    QuorvaneCore::Instance = nullptr;
    QuorvaneLog::LogError("ADS", "without core", true);
    // The list is the same as before the three calls, so none of them added a report.
    EXPECT_EQ(core.firebase().Exceptions(), Strings{"[ADS] load failed"});
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(QuorvaneLogTest, AFailingReporterIsReportedOnTheConsoleAndNeverThrows) {
    testsupport::ScopedCore core;
    QuorvaneLog::GetInstance(QuorvaneLogLevel::Prod);
    // The notice has to be taken before the failure is set. Until then LogCustomKey just stores
    // the key, and the failing write expected below would not happen.
    QuorvaneLog::OnCrashlyticsReady();
    core.firebase().SetFailure("reporter down");
    console.Clear();

    QuorvaneLog::LogError("ADS", "load failed", true);
    QuorvaneLog::LogCustomKey("level", "3");
    // A critical error makes two calls to the reporter, a breadcrumb and then an exception report,
    // and the failure of the first does not prevent the second. These failure lines appear
    // although the level is Prod, while the message "load failed" itself stays off the console.
    EXPECT_EQ(console.Lines(), (std::vector<Line>{
                                   {LogType::Error, "Failed to add breadcrumb: reporter down"},
                                   {LogType::Error, "Failed to log exception to Crashlytics: reporter down"},
                                   {LogType::Error, "[CrashContext] Failed to set Crashlytics key 'level': reporter down"},
                               }));
    EXPECT_EQ(CrashContext::GetKey("level"), "3");  // kept for the record all the same

    // A reporter that cannot answer whether it is available counts as not ready.
    console.Clear();
    // The earlier failure is lifted so that just the availability question throws. The old records
    // are cleared too, so the empty list below speaks for the next call alone.
    core.firebase().SetFailure(std::nullopt);
    core.firebase().SetAvailabilityThrows(true);
    core.firebase().ClearRecords();
    QuorvaneLog::LogError("ADS", "again", true);
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_TRUE(core.firebase().Messages().empty());
}

TEST_F(QuorvaneLogTest, UpdateLogLevelSwitchesConsoleOutputAndLeavesATrail) {
    testsupport::ScopedCore core;
    // With no logger yet, this creates one at the given level, so the trail starts with an INIT
    // entry rather than a CONFIG one.
    QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Prod);  // creates the logger
    EXPECT_TRUE(QuorvaneLog::HasInstance());
    EXPECT_FALSE(QuorvaneLog::IsLoggingEnabled());
    QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Prod);  // same level: nothing
    QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
    EXPECT_TRUE(QuorvaneLog::IsLoggingEnabled());
    QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Prod);
    EXPECT_FALSE(QuorvaneLog::IsLoggingEnabled());
    EXPECT_EQ(QuorvaneLog::CurrentLogLevel(), QuorvaneLogLevel::Prod);

    // Four calls leave three entries, because repeating the current level adds nothing. Each
    // change names both the old and the new level.
    EXPECT_EQ(core.firebase().Messages(), (Strings{"INIT|QuorvaneLog|Initialized with level: Prod",
                                                   "CONFIG|QuorvaneLog|Log level updated from Prod to: Debug",
                                                   "CONFIG|QuorvaneLog|Log level updated from Debug to: Prod"}));
    // The change to Debug is printed; the change back to Prod leaves its trace in the breadcrumbs
    // alone.
    EXPECT_EQ(console.Lines(), (std::vector<Line>{{LogType::Log, "<QuorvaneLog> Logging level changed to: Debug"}}));
}

// A later GetInstance returns the existing object and ignores its argument; changing the level
// takes UpdateLogLevel.
TEST_F(QuorvaneLogTest, GetInstanceKeepsTheFirstLevel) {
    QuorvaneLog& first = QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    QuorvaneLog& second = QuorvaneLog::GetInstance(QuorvaneLogLevel::Prod);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(QuorvaneLog::CurrentLogLevel(), QuorvaneLogLevel::Debug);
    EXPECT_TRUE(QuorvaneLog::IsLoggingEnabled());
}

TEST_F(QuorvaneLogTest, ReadyNoticeWritesBaselineAndEarlierKeysInOneFlush) {
    testsupport::ScopedCore core;
    core.core().gameID = "game-42";
    QuorvaneLog::GetInstance(QuorvaneLogLevel::Prod);
    QuorvaneLog::LogCustomKey("user_tag", "whales");
    QuorvaneLog::LogCustomKey("level", "1");
    QuorvaneLog::LogCustomKey("level", "2");  // only the latest value is kept
    // The reporter is available here, yet nothing has been written: keys are held back until the
    // ready notice, not merely until the reporter can answer.
    EXPECT_TRUE(core.firebase().CustomKeys().empty());

    // While the reporter is unavailable the notice is not taken.
    core.firebase().SetAvailable(false);
    QuorvaneLog::OnCrashlyticsReady();
    EXPECT_FALSE(QuorvaneLog::IsCrashlyticsReadyNotified());
    core.firebase().SetAvailable(true);

    QuorvaneLog::OnCrashlyticsReady();
    // The second notice has no effect. Otherwise the four keys and the ready breadcrumb would be
    // sent twice.
    QuorvaneLog::OnCrashlyticsReady();
    using Keys = std::vector<std::pair<std::string, std::string>>;
    // Earlier keys come first, in the order they were first set, and the baseline keys follow.
    // Setting "level" again changed its value to "2" without adding a second entry.
    EXPECT_EQ(core.firebase().CustomKeys(), (Keys{{"user_tag", "whales"},
                                                  {"level", "2"},
                                                  {"game_id", "game-42"},
                                                  {"sdk_version", QuorvaneCore::SdkVersion}}));
    EXPECT_EQ(core.firebase().Messages().back(), "INIT|QuorvaneLog|Crashlytics ready");
    EXPECT_EQ(std::count(core.firebase().Messages().begin(), core.firebase().Messages().end(),
                         "INIT|QuorvaneLog|Crashlytics ready"),
              1);

    // From now on a change is written at once.
    QuorvaneLog::LogCustomKey("level", "3");
    EXPECT_EQ(core.firebase().CustomKeys().back(), (std::pair<std::string, std::string>{"level", "3"}));
}

// The warning goes straight to the console, although no logger has been created. It is given once
// in total, not once per reason, so "other reason" is not printed.
TEST_F(QuorvaneLogTest, UnavailableWarningOnceAndNeverAfterReady) {
    QuorvaneLog::OnCrashlyticsUnavailable("adapter missing");
    QuorvaneLog::OnCrashlyticsUnavailable("adapter missing");
    QuorvaneLog::OnCrashlyticsUnavailable("other reason");
    EXPECT_EQ(console.Lines(),
              (std::vector<Line>{{LogType::Warning, "[QuorvaneLog] Crashlytics unavailable: adapter missing"}}));

    // Clears the memory of the first warning. Without it, the silence checked below could come
    // from that warning and not from the ready notice.
    testsupport::ScopedSdkReset again;
    console.Clear();
    // The ready notice is accepted only with an available reporter, so this half of the test needs
    // a core.
    testsupport::ScopedCore core;
    QuorvaneLog::OnCrashlyticsReady();
    QuorvaneLog::OnCrashlyticsUnavailable("too late");
    EXPECT_TRUE(console.Lines().empty());
}
