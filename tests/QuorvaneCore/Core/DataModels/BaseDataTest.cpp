/*
 * Checks the common fields that each analytics record carries and the helpers that compute them. A
 * record starts with a few constructor texts. FillBaseData then copies device, core and clock
 * values into it, takes the next order number from the core, and ToJson writes the result in a
 * fixed key order. Filling therefore changes shared core state as well as the record. The
 * remaining tests cover language, CPU and timezone texts, sessions, and how floats are written.
 */
#include "QuorvaneCore/Core/DataModels/BaseData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../EventTestSupport.h"
#include "QuorvaneCore/Core/DataModels/SessionData.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "platform/DeviceInfo.h"

using engine::LogType;
using platform::DeviceInfo;
using platform::SystemLanguage;

namespace {

struct BaseDataTest : ::testing::Test, coretest::CoreFixture {};

}  // namespace

TEST_F(BaseDataTest, AnUnfilledRecordHasItsConstructorTextsAndNullsElsewhere) {
    // The ordered variant keeps insertion order, so the list below checks the sequence of keys on
    // the wire and not just their presence.
    const nlohmann::ordered_json json = BaseData().ToJson();
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    const std::vector<std::string> expected = {
        "platform", "idfa", "idfv", "bundle", "lang", "app_version", "build_number", "device_cpu_arch",
        "os_version", "sdk_version", "toolbay_version", "device_model", "user_tag", "create_date", "session_id",
        "real_session_id", "real_time_since_start_up", "first_install_time", "install_time", "timezone_offset",
        "user_id", "quorvane_id", "consent_status", "order", "mirror_data", "adid", "network_name",
        "campaign_name", "adgroup_name", "creative_name", "ua_cost", "locale"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["platform"], "android");
    // These fields start as empty text while the next group starts as null, and the two look
    // different to a receiver.
    for (const char* empty : {"timezone_offset", "consent_status", "adid", "network_name", "campaign_name",
                              "adgroup_name", "creative_name"}) {
        EXPECT_EQ(json[empty], "") << empty;
    }
    for (const char* null : {"idfa", "bundle", "lang", "user_id", "locale", "mirror_data"}) {
        EXPECT_TRUE(json[null].is_null()) << null;
    }
}

TEST_F(BaseDataTest, FillingCopiesTheDeviceAndTheCore) {
    QuorvaneCore& c = core();
    c.idfa = "ad-id";
    c.idfv = std::nullopt;  // unknown stays null on the wire
    c.buildNumber = "77";
    c.userId = "user-1";
    c.consentStatus = "granted";
    c.realSessionId = 123;
    c.firstInstallTime = 1000;
    c.installTime = 2000;
    c.adjustId = "adj";
    c.networkName = "net";
    c.campaignName = "camp";
    c.adGroupName = "grp";
    c.creativeName = "cre";
    c.uaCost = 0.75;
    // The counter holds the number the next record will get: this fill takes 41, the second takes
    // 42 and leaves 43 in the core.
    c.eventOrder = 41;
    c.mirrorData = nlohmann::json::array({"m1"});
    RemoteConfig::GetInstance().SetTag("SEG_A");
    DeviceInfo& device = DeviceInfo::Current();
    device.systemLanguage = SystemLanguage::German;
    device.controllerLocale = "de_DE";
    // Advances the app by two seconds, which is the value expected later in
    // real_time_since_start_up.
    app.RunFor(2.0);

    BaseData record;
    // The argument only sets session_id. The real session id, 123, comes from the core.
    record.FillBaseData(555);
    const nlohmann::ordered_json json = record.ToJson();
    EXPECT_EQ(json["idfa"], "ad-id");
    EXPECT_TRUE(json["idfv"].is_null());
    EXPECT_EQ(json["bundle"], device.applicationIdentifier);
    EXPECT_EQ(json["lang"], "DE");
    EXPECT_EQ(json["app_version"], device.applicationVersion);
    EXPECT_EQ(json["build_number"], "77");
    EXPECT_EQ(json["device_cpu_arch"], "ARM64");
    EXPECT_EQ(json["os_version"], device.operatingSystem);
    EXPECT_EQ(json["sdk_version"], "2026.08.3");
    EXPECT_EQ(json["toolbay_version"], "2026.08.3");
    EXPECT_EQ(json["device_model"], device.deviceModel);
    EXPECT_EQ(json["user_tag"], "SEG_A");
    // The time is read again here, so the match relies on the clock standing still since the fill.
    EXPECT_EQ(json["create_date"], Utils::Timestamp());
    EXPECT_EQ(json["session_id"], 555);
    EXPECT_EQ(json["real_session_id"], 123);
    EXPECT_EQ(json["real_time_since_start_up"], 2.0);
    EXPECT_EQ(json["first_install_time"], 1000);
    EXPECT_EQ(json["install_time"], 2000);
    EXPECT_EQ(json["timezone_offset"], "00:00:00");
    EXPECT_EQ(json["user_id"], "user-1");
    // Both id fields are filled from the one userId of the core.
    EXPECT_EQ(json["quorvane_id"], "user-1");
    EXPECT_EQ(json["consent_status"], "granted");
    EXPECT_EQ(json["order"], 41);
    EXPECT_EQ(json["mirror_data"], nlohmann::json::array({"m1"}));
    EXPECT_EQ(json["adid"], "adj");
    EXPECT_EQ(json["network_name"], "net");
    EXPECT_EQ(json["campaign_name"], "camp");
    EXPECT_EQ(json["adgroup_name"], "grp");
    EXPECT_EQ(json["creative_name"], "cre");
    EXPECT_EQ(json["ua_cost"], 0.75);
    EXPECT_EQ(json["locale"], "de_DE");

    // Consecutive fills carry consecutive order numbers; no mirror data gives [].
    c.mirrorData = nullptr;
    // A missing locale becomes empty text once the record is filled, whereas an unfilled record
    // has null there.
    device.controllerLocale.reset();
    BaseData second;
    second.FillBaseData(555);
    EXPECT_EQ(second.order, 42);
    EXPECT_EQ(c.eventOrder, 43);
    EXPECT_EQ(second.ToJson()["mirror_data"], nlohmann::json::array());
    EXPECT_EQ(second.locale, "");
}

// The table is not plain ISO 639: Belarusian is BY where the standard has BE, and Hebrew and
// Indonesian use the older IW and IN. Languages without an entry, here Simplified Chinese and
// Hindi, fall back to EN, so they cannot be told from English.
TEST_F(BaseDataTest, LanguageCodesFollowTheBackendsTable) {
    struct Case {
        SystemLanguage language;
        const char* code;
    };
    const std::vector<Case> cases = {
        {SystemLanguage::Afrikaans, "AF"},  {SystemLanguage::Belarusian, "BY"}, {SystemLanguage::Hebrew, "IW"},
        {SystemLanguage::Indonesian, "IN"}, {SystemLanguage::SerboCroatian, "SH"}, {SystemLanguage::Greek, "EL"},
        {SystemLanguage::Czech, "CS"},      {SystemLanguage::Vietnamese, "VI"}, {SystemLanguage::Ukrainian, "UK"},
        {SystemLanguage::ChineseSimplified, "EN"}, {SystemLanguage::Hindi, "EN"}, {SystemLanguage::Unknown, "EN"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::GetISOCODE(c.language), c.code);
}

TEST_F(BaseDataTest, CpuArchitectureByDescriptionAndProcessWidth) {
    struct Case {
        const char* description;
        bool is64;
        const char* arch;
    };
    // The description picks the family and the process width picks the variant, so an armv8 chip
    // running a 32-bit process is reported as ARM. The exact text N/A is treated differently from
    // n/a, which ends as unsupported.
    const std::vector<Case> cases = {
        {"ARMv7 VFPv3 NEON", false, "ARM"}, {"arm64-v8a", true, "ARM64"},     {"Qualcomm armv8", false, "ARM"},
        {"Intel x86-64h", true, "x86_64"},  {"Intel Atom", false, "x86"},     {"n/a", true, "unsupported_identifier"},
        {"N/A", true, "x86_64"},
    };
    for (const Case& c : cases) {
        DeviceInfo::Current().processorType = c.description;
        DeviceInfo::Current().is64BitProcess = c.is64;
        EXPECT_EQ(Utils::GetDeviceCpuArch(), c.arch) << c.description;
    }
}

TEST_F(BaseDataTest, TimezoneOffsetIsASignedTimeSpan) {
    struct Case {
        int minutes;
        const char* text;
    };
    // The sign applies to the whole span: -210 minutes is 3 hours 30 minutes with one minus in
    // front, and zero has no sign.
    const std::vector<Case> cases = {{0, "00:00:00"},    {180, "03:00:00"},   {330, "05:30:00"},
                                     {-300, "-05:00:00"}, {-210, "-03:30:00"}, {840, "14:00:00"}};
    for (const Case& c : cases) {
        // The offset is read when a record is filled, so it has to be set before each new record.
        clock.SetUtcOffsetMinutes(c.minutes);
        BaseData record;
        record.FillBaseData(1);
        EXPECT_EQ(record.timezone_offset, c.text) << c.minutes;
    }
}

// The failure is caught inside FillBaseData and logged, so the caller gets a partly filled record
// and no exception. The platform survives because the constructor sets it.
TEST_F(BaseDataTest, WithoutACoreFillingStopsAtTheFirstCoreFieldWithAConsoleError) {
    QuorvaneCore::Instance = nullptr;
    BaseData record;
    record.FillBaseData(9);
    EXPECT_EQ(console.Count(LogType::Error, "FillBaseData failed"), 1u);
    EXPECT_EQ(record.platform, "android");
    EXPECT_FALSE(record.bundle.has_value());
    // The id 9 was passed in but not stored, because filling stopped before it got that far.
    EXPECT_EQ(record.session_id, 0);
}

TEST_F(BaseDataTest, ASessionIsIdentifiedByItsStartAndTheCoreMakesOneWhenAsked) {
    // Moves the clock on first, so that the session start is taken at a later time than the app
    // start.
    app.RunFor(1.0);
    const std::shared_ptr<SessionData> session = SessionData::CreateSessionData();
    EXPECT_EQ(session->start_time, Utils::Timestamp());
    // The start time doubles as the id, so two sessions started in the same millisecond would
    // share one.
    EXPECT_EQ(session->GetSessionID(), session->start_time);
    EXPECT_EQ(session->session_id, session->start_time);
    const nlohmann::ordered_json json = session->ToJson();
    EXPECT_EQ(json["start_time"], session->start_time);
    // A session that is still open has 0 as its end time.
    EXPECT_EQ(json["end_time"], 0);

    ASSERT_EQ(core().currentSession, nullptr);
    // Asking for the session creates and stores one when there is none. The second request returns
    // the same object, so the breadcrumb about the null session appears once.
    const std::shared_ptr<SessionData> made = core().GetCurrentSession();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(core().GetCurrentSession(), made);
    const std::vector<std::string>& crumbs = scopedCore.firebase().Messages();
    EXPECT_EQ(std::count(crumbs.begin(), crumbs.end(), "ERROR|SESSION|Current session was null when accessed"), 1);
}

TEST_F(BaseDataTest, FloatsGoOnTheWireAsTheirShortestDecimal) {
    // Widening 0.1f directly to double would print as 0.10000000149011612. The conversion picks
    // the double with the shortest text that still names the same float.
    EXPECT_EQ(nlohmann::json(BaseData::FloatForJson(0.1f)).dump(), "0.1");
    EXPECT_EQ(nlohmann::json(BaseData::FloatForJson(1.25f)).dump(), "1.25");
}
