/*
 * Tests the remote configuration store, a single shared object that Init fills from JSON text with
 * a tag and two parallel lists, keys and values. Values are kept as text, and each typed getter
 * converts on reading, returning the caller's default when the key is missing or the text does not
 * fit the type. Repeated calls of Init merge into what is stored. Bad input is reported on the
 * console and does not throw.
 */
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "QuorvaneCore/Core/Utilities/ConfigResponse.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

using engine::LogType;

namespace {

class RemoteConfigTest : public ::testing::Test {
protected:
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
    // Bound when the fixture is built, after the reset above it. A test that calls ResetForTests
    // has to ask for the instance again.
    RemoteConfig& config = RemoteConfig::GetInstance();
};

// Builds the text that Init expects. Keys and values are paired by position, so lists of different
// lengths are a way to make uneven input.
std::string ConfigJson(const nlohmann::json& keys, const nlohmann::json& values, const char* tag = "T") {
    return nlohmann::json{{"tag", tag}, {"data", {{"keys", keys}, {"values", values}}}}.dump();
}

// Swaps the roles of comma and dot in number formatting, as many locales do.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
};

}  // namespace

TEST_F(RemoteConfigTest, TypedGettersFallBackToTheDefault) {
    config.Init(ConfigJson({"int", "intfrac", "thousand", "bool", "one", "zero", "long", "paren", "huge", "empty", "null", "text"},
                           {" 12 ", "12.5", "1,000.5", "true ", "1", "0", "1234567890123", "(2.5)", "1e400", "", nullptr, "abc"}));
    using Value = std::variant<std::string, int, std::int64_t, bool, float, double>;
    // The type held in def selects the getter, so the same key can be read as several types. Texts
    // and 64-bit numbers are therefore written with their type spelled out in the rows.
    struct Case {
        const char* key;
        Value def;
        Value expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Integers allow spaces around them, so " 12 " gives 12, but no fraction or thousands comma.
    // Real numbers allow both, so "1,000.5" gives 1000.5, and parentheses mean a negative, so
    // "(2.5)" gives -2.5. 1e400 is beyond the double range and becomes infinity rather than the
    // default.
    const std::vector<Case> cases = {
        {"int", 7, 12},
        {"intfrac", 7, 7},
        {"thousand", 7, 7},
        {"thousand", 0.0f, 1000.5f},
        {"thousand", 0.0, 1000.5},
        {"int", 0.0f, 12.0f},
        {"bool", false, true},
        {"one", false, false},   // "1" is not a boolean
        {"zero", true, true},    // nor is "0"
        {"long", std::int64_t{5}, std::int64_t{1234567890123}},
        {"long", 5, 5},          // beyond 32 bits
        {"paren", 0.0, -2.5},
        {"huge", 0.0, inf},
        {"huge", 0.0f, std::numeric_limits<float>::infinity()},
        {"text", 3, 3},
        {"text", 1.5, 1.5},
        {"text", std::string("d"), std::string("abc")},
        {"empty", std::string("d"), std::string("")},  // empty is a value, unlike null
        {"empty", 4, 4},
        {"null", std::string("d"), std::string("d")},
        {"null", 4, 4},
        {"null", true, true},
        {"missing", std::string("d"), std::string("d")},
        {"missing", std::int64_t{-1}, std::int64_t{-1}},
        {"missing", 2.5f, 2.5f},
    };
    for (const Case& c : cases) {
        // Calls the getter that matches the type of the default and puts the result back into the
        // variant. Variants are equal only if they hold the same alternative, so the comparison
        // below checks the type along with the value.
        const Value got = std::visit(
            [&](const auto& def) -> Value {
                using T = std::decay_t<decltype(def)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    return config.Get(c.key, def);
                } else if constexpr (std::is_same_v<T, int>) {
                    return config.GetInt(c.key, def);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return config.GetLong(c.key, def);
                } else if constexpr (std::is_same_v<T, bool>) {
                    return config.GetBool(c.key, def);
                } else if constexpr (std::is_same_v<T, float>) {
                    return config.GetFloat(c.key, def);
                } else {
                    return config.GetDouble(c.key, def);
                }
            },
            c.def);
        EXPECT_EQ(got, c.expected) << c.key << " with default of kind " << c.def.index();
    }
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(RemoteConfigTest, FloatGetterReadsInvariantTextUnderACommaLocale) {
    config.Init(ConfigJson({"f"}, {"1,000.5"}));
    // The locale object takes ownership of the facet, so the bare new needs no delete. The old
    // global locale is kept and put back at the end, since a changed one would affect later tests
    // in the same process.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(config.GetFloat("f", 0), 1000.5f);
    EXPECT_EQ(config.GetDouble("f", 0), 1000.5);
    std::locale::global(previous);
}

// Pairs are stored until the values run out. The key left over is not stored at all, which is why
// the check looks at Variables and not just at a getter's default.
TEST_F(RemoteConfigTest, InitWithFewerValuesThanKeysStoresThePairsBeforeAndSaysSo) {
    config.Init(ConfigJson({"a", "b", "c"}, {"1", "2"}));
    EXPECT_EQ(config.Get("a", "-"), "1");
    EXPECT_EQ(config.Get("b", "-"), "2");
    EXPECT_EQ(config.Variables().count("c"), 0u);
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(console.Lines()[0],
              (testsupport::ConsoleCapture::Line{LogType::Error,
                                                 "[RemoteConfig] Init failed: 3 keys but 2 values; the keys "
                                                 "without a value were not stored"}));
}

TEST_F(RemoteConfigTest, SecondInitOverwritesSharedKeysAndKeepsTheOthers) {
    // The tag before any Init. It differs from NO_TAG, which is what Init sets when its input has
    // no tag.
    EXPECT_EQ(config.GetTag(), "NOT_TAGGED");
    config.Init(ConfigJson({"a", "b"}, {"1", "2"}, "first"));
    config.Init(ConfigJson({"b", "c"}, {"20", "30"}, "second"));
    EXPECT_EQ(config.Get("a", "-"), "1");
    EXPECT_EQ(config.Get("b", "-"), "20");
    EXPECT_EQ(config.Get("c", "-"), "30");
    EXPECT_EQ(config.GetTag(), "second");
    // More values than keys: the extra values have no key and are dropped quietly.
    config.Init(ConfigJson({"d"}, {"4", "5"}));
    EXPECT_EQ(config.Get("d", "-"), "4");
    EXPECT_TRUE(console.Lines().empty());
}

// The rows run in order against one store, so each tagAfter depends on the rows before it. The tag
// is taken once the text proves to be an object and before the data is examined: the first two
// rows keep "before", while the third changes the tag although its data is missing.
TEST_F(RemoteConfigTest, BadInputIsReportedAndKeepsWhatWasStored) {
    config.Init(ConfigJson({"keep"}, {"1"}, "before"));
    struct Case {
        std::string text;
        std::string tagAfter;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"not json", "before", "[RemoteConfig] Init failed: the configuration is not a JSON object"},
        {"[1,2]", "before", "[RemoteConfig] Init failed: the configuration is not a JSON object"},
        {R"({"tag":"no-data"})", "no-data", "[RemoteConfig] Init failed: the configuration has no data"},
        {R"({"data":null})", "NO_TAG", "[RemoteConfig] Init failed: the configuration has no data"},
        {ConfigJson({"x", nullptr, "y"}, {"1", "2", "3"}, "nullkey"), "nullkey",
         "[RemoteConfig] Init failed: key 1 is null; it and the entries after it were not stored"},
    };
    for (const Case& c : cases) {
        console.Clear();
        config.Init(c.text);
        EXPECT_EQ(console.Texts(LogType::Error), std::vector<std::string>{c.line}) << c.text;
        EXPECT_EQ(config.GetTag(), c.tagAfter) << c.text;
        EXPECT_EQ(config.GetInt("keep", 0), 1) << c.text;
    }
    // The entry at position 0 was stored before the null key at position 1 stopped the reading, so
    // "x" is there and "y" is not.
    EXPECT_EQ(config.Get("x", "-"), "1");
    EXPECT_EQ(config.Variables().count("y"), 0u);
}

// Numbers and booleans are stored as their JSON text and then go through the same conversions as
// text values: 5 becomes "5", which GetInt reads back.
TEST_F(RemoteConfigTest, NonTextValuesAreKeptAsTheirJsonText) {
    config.Init(R"({"tag":"T","data":{"keys":["n","f","b","o"],"values":[5,2.5,true,{"x":1}]}})");
    EXPECT_EQ(config.Get("n", "-"), "5");
    EXPECT_EQ(config.GetInt("n", 0), 5);
    EXPECT_EQ(config.GetDouble("f", 0), 2.5);
    EXPECT_TRUE(config.GetBool("b", false));
    EXPECT_EQ(config.Get("o", "-"), "-");  // an object is no value
}

TEST_F(RemoteConfigTest, TheEmptyResponseIsAQuietNoOp) {
    // Both sides are parsed before the comparison, so spacing and the order of members do not
    // matter.
    EXPECT_EQ(nlohmann::json::parse(ConfigResponse::EmptyJson()),
              nlohmann::json::parse(R"({"tag":"NO_TAG","data":{"keys":[],"values":[]}})"));
    config.Init(ConfigResponse::EmptyJson());
    EXPECT_TRUE(config.Variables().empty());
    EXPECT_EQ(config.GetTag(), "NO_TAG");
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(RemoteConfigTest, ResetForTestsGivesAFreshStore) {
    config.Init(ConfigJson({"a"}, {"1"}));
    config.SetFirstOpen(true);
    RemoteConfig::ResetForTests();
    // Fetched anew after the reset, in place of the fixture's reference, which was bound to the
    // store before it.
    RemoteConfig& fresh = RemoteConfig::GetInstance();
    EXPECT_TRUE(fresh.Variables().empty());
    EXPECT_FALSE(fresh.IsFirstOpen());
    EXPECT_EQ(fresh.GetTag(), "NOT_TAGGED");
}
