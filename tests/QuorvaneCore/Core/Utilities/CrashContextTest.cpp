/*
 * Follows crash report keys from SetKey to the reporter: they are held until it is ready, flushed
 * once, and afterwards written as they change. The test core's Firebase logs each write in order,
 * so CustomKeys can name a key twice, while CrashContext::Keys has just its latest value.
 */
#include "QuorvaneCore/Core/Utilities/CrashContext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

using Keys = std::vector<std::pair<std::string, std::string>>;

namespace {

class CrashContextTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last, after the console and the core are gone.
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore core;
};

}  // namespace

TEST_F(CrashContextTest, EqualValuesAndEmptyKeysWriteNothing) {
    CrashContext::OnCrashlyticsReady();
    CrashContext::SetKey("a", "1");
    CrashContext::SetKey("a", "1");
    CrashContext::SetKey("a", "2");
    CrashContext::SetKey("", "x");
    CrashContext::SetKey(std::nullopt, "x");
    CrashContext::SetKey("b", std::nullopt);  // absent value is the empty text
    CrashContext::SetKey("b", "");
    // Three writes remain of seven calls: the repeated "1", the two unnamed keys and the second
    // empty b are dropped.
    EXPECT_EQ(core.firebase().CustomKeys(), (Keys{{"a", "1"}, {"a", "2"}, {"b", ""}}));
    EXPECT_EQ(CrashContext::Keys(), (Keys{{"a", "2"}, {"b", ""}}));
}

TEST_F(CrashContextTest, FlushesOnceAndOnlyWhenTheReporterIsReady) {
    CrashContext::SetKey("z", "1");
    CrashContext::SetKey("a", "2");
    core.firebase().SetAvailable(false);
    // This attempt does not use up the single flush; the keys stay held for the next call.
    CrashContext::OnCrashlyticsReady();  // marked ready, but nothing can be written yet
    EXPECT_TRUE(CrashContext::IsCrashlyticsReady());
    EXPECT_FALSE(CrashContext::IsFlushed());
    EXPECT_TRUE(core.firebase().CustomKeys().empty());

    core.firebase().SetAvailable(true);
    CrashContext::OnCrashlyticsReady();
    CrashContext::OnCrashlyticsReady();
    EXPECT_TRUE(CrashContext::IsFlushed());
    EXPECT_EQ(core.firebase().CustomKeys(), (Keys{{"z", "1"}, {"a", "2"}}));  // first-set order, not sorted
}

TEST_F(CrashContextTest, OneFailingKeyDoesNotStopTheFlush) {
    CrashContext::SetKey("a", "1");
    CrashContext::SetKey("b", "2");
    core.firebase().SetFailure("nope");
    CrashContext::OnCrashlyticsReady();
    EXPECT_EQ(console.Texts(engine::LogType::Error),
              (std::vector<std::string>{"[CrashContext] Failed to set Crashlytics key 'a': nope",
                                        "[CrashContext] Failed to set Crashlytics key 'b': nope"}));
    // The flush counts as done even though both writes failed.
    EXPECT_TRUE(CrashContext::IsFlushed());
}
