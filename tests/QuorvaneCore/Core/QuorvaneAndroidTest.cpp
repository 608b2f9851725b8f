#include "QuorvaneCore/Core/QuorvaneAndroid.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlatformServicesTestSupport.h"
#include "platform/AndroidObjectStandIn.h"
#include "platform/RecordedCall.h"

using engine::LogType;
using platform::AndroidObjectStandIn;
using platform::RecordedCall;

namespace {

struct AndroidTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    coretest::ScopedPlatformServicesReset services;
    testsupport::ConsoleCapture console;
    std::shared_ptr<AndroidObjectStandIn> controller =
        std::make_shared<AndroidObjectStandIn>("com.quorvane.sdk.QuorvaneController");

    void SetUp() override { QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug); }
};

}  // namespace

TEST_F(AndroidTest, OnlyAbsoluteHttpAndHttpsAddressesWithAHostAreWebAddresses) {
    struct Case {
        const char* url;
        bool web;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1#top", true},
        {"HTTPS://Example.com/Terms", true},
        {"https://report.example.com:8443/report?type=player&token=abc", true},
        {"http://127.0.0.1/", true},
        {"", false},
        {"example.com", false},
        {"javascript:alert(1)", false},
        {"JavaScript://example.com/%0Aalert(1)", false},
        {"file:///data/data/com.quorvane.carmerge/shared_prefs", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"content://com.android.contacts/contacts", false},
        {"about:blank", false},
        {"ftp://example.com", false},
        {"httpx://example.com", false},
        {"http//example.com", false},
        {"https:example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://?q=1", false},
        {" https://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com\n", false},
        {"https://example.com\\@evil.example", false},
    };
    for (const Case& c : cases) EXPECT_EQ(QuorvaneAndroid::IsWebAddress(c.url), c.web) << "'" << c.url << "'";
}

TEST_F(AndroidTest, WithoutAControllerTheWebViewAndTheLocaleDoNothing) {
    QuorvaneAndroid::Init();
    EXPECT_NE(QuorvaneAndroid::currentActivity, nullptr);
    EXPECT_EQ(QuorvaneAndroid::quorvaneController, nullptr);

    QuorvaneAndroid::openURLInWebView("https://example.com/terms");
    EXPECT_EQ(QuorvaneAndroid::GetLocale(), "");
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(AndroidTest, TheControllerOpensWebAddressesAndEverythingElseIsRefusedWithALine) {
    QuorvaneAndroid::quorvaneController = controller;
    const std::vector<std::string> opened = {"https://example.com/terms", "http://example.com/privacy?lang=en"};
    for (const std::string& url : opened) QuorvaneAndroid::openURLInWebView(url);
    EXPECT_TRUE(console.Texts(LogType::Error).empty());

    struct Refused {
        const char* url;
        const char* logged;
    };
    const Refused refused[] = {
        {"javascript:alert(document.cookie)", "javascript:alert(document.cookie)"},
        {"file:///sdcard/secret.txt?x=1", "file:///sdcard/secret.txt"},
        {"intent://report?type=player&token=eyJhbGciOi#end", "intent://report"},
    };
    for (const Refused& r : refused) {
        console.Clear();
        QuorvaneAndroid::openURLInWebView(r.url);
        const std::vector<std::string> errors = console.Texts(LogType::Error);
        ASSERT_EQ(errors.size(), 1u) << r.url;
        EXPECT_EQ(errors[0],
                  std::string("<QuorvaneAndroid> Refused to open an address that is not http or https in the web "
                              "view: ") + r.logged)
            << r.url;
    }
    // Refused without a controller too, so a wrong link shows up on any device.
    QuorvaneAndroid::quorvaneController = nullptr;
    console.Clear();
    QuorvaneAndroid::openURLInWebView("javascript:alert(1)");
    EXPECT_EQ(console.Count(LogType::Error, "Refused to open"), 1u);

    std::vector<RecordedCall> expected;
    for (const std::string& url : opened) expected.push_back({"openURLInWebView", {url}});
    EXPECT_EQ(controller->Calls(), expected);
}

TEST_F(AndroidTest, AFailingControllerIsLoggedAndNeverThrows) {
    QuorvaneAndroid::quorvaneController = controller;
    controller->SetFailure("java.lang.IllegalStateException: no activity");
    EXPECT_NO_THROW(QuorvaneAndroid::openURLInWebView("https://example.com"));
    EXPECT_EQ(QuorvaneAndroid::GetLocale(), "");
    EXPECT_EQ(console.Count(LogType::Error, "openURLInWebView failed: java.lang.IllegalStateException"), 1u);
    EXPECT_EQ(console.Count(LogType::Error, "getLocale failed: java.lang.IllegalStateException"), 1u);
}

TEST_F(AndroidTest, TheLocaleIsTheControllersAnswerOrEmpty) {
    QuorvaneAndroid::quorvaneController = controller;
    EXPECT_EQ(QuorvaneAndroid::GetLocale(), "");
    controller->SetStringResult("getLocale", "tr-TR");
    EXPECT_EQ(QuorvaneAndroid::GetLocale(), "tr-TR");
    controller->SetStringResult("getLocale", std::nullopt);
    EXPECT_EQ(QuorvaneAndroid::GetLocale(), "");
    EXPECT_EQ(controller->CallsOf("getLocale").size(), 3u);
}
