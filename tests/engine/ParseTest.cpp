/*
 * Checks the text parsers against tables of accepted and refused input. Each parser returns an
 * optional that is empty on failure; a floating value too large for its type becomes infinity,
 * while an integer out of range fails. The table for doubles runs under the default locale, a
 * comma-decimal C++ locale and a comma-decimal C locale, and must give the same results each time.
 * Locales are process-wide, so the tests that change one put the old one back.
 */
#include "engine/Parse.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct DoubleCase {
    std::string text;
    std::optional<double> expected;  // nullopt: must fail
};

// Number texts that a comma-decimal locale would read differently from the invariant rules.
const std::vector<DoubleCase>& DoubleCases() {
    // A minus may lead, trail or be written as brackets, but only one of these at a time. White
    // space is not symmetric: "5 -" and "(2 )" pass while "- 5" and "( 5)" fail. One digit on
    // either side of the point is enough, so ".5" and "5." pass and "." does not. The table is
    // static, so the returned reference stays valid between runs.
    static const std::vector<DoubleCase> cases = {
        {"1,000.5", 1000.5},
        {" 12 ", 12},
        {"\t-1.5\r\n", -1.5},
        {"1.5-", -1.5},
        {"5 -", -5},
        {"(1.5)", -1.5},
        {"(2 )", -2},
        {"+3", 3},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2.5e+1", 25},
        {"\xC2\xA4" "12.50", 12.5},
        {"12.50\xC2\xA4", 12.5},
        {"-\xC2\xA4 5", -5},
        {"\xC2\xA4 -5", -5},
        {".5", 0.5},
        {"5.", 5},
        {"1,5", 15},      // the comma is never a decimal point
        {"1,,2,", 12},    // separators carry no grouping rule
        {"0012.5000", 12.5},
        {"0.000", 0},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"Infinity", kInf},
        {" -infinity ", -kInf},
        {"+INFINITY", kInf},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {",5", std::nullopt},
        {"1.5,0", std::nullopt},   // no separator after the decimal point
        {"(-5)", std::nullopt},
        {"-(5)", std::nullopt},
        {"( 5)", std::nullopt},
        {"(5", std::nullopt},
        {"5)", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"-5-", std::nullopt},
        {"5e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"1 2", std::nullopt},
        {"\xC2\xA4\xC2\xA4" "5", std::nullopt},
        {"\xC2\xA4" "5\xC2\xA4", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5f", std::nullopt},
        {"\xC2\xA0" "5", std::nullopt},  // no-break space is not number white space
        {"\xEF\xBC\x91", std::nullopt},  // full-width digit one
        {"abc", std::nullopt},
    };
    return cases;
}

void ExpectDoubleCases(const char* where) {
    for (const auto& c : DoubleCases()) {
        const std::optional<double> got = ParseDouble(c.text);
        if (!c.expected) {
            EXPECT_FALSE(got.has_value()) << where << ": '" << c.text << "' gave " << got.value_or(0);
            continue;
        }
        // A failed ASSERT leaves only this helper, so the empty optional is not read below, and
        // the calling test still goes on to restore its locale.
        ASSERT_TRUE(got.has_value()) << where << ": '" << c.text << "'";
        // This comparison allows a few units in the last place and takes -0 as equal to 0, so the
        // sign of zero has a test of its own.
        EXPECT_DOUBLE_EQ(*got, *c.expected) << where << ": '" << c.text << "'";
    }
}

// Formats numbers with a decimal comma and a point after each three digits, so 1000.5 would print
// as 1.000,5.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(ParseDouble, AnyNumberStyleTable) { ExpectDoubleCases("C locale"); }

TEST(ParseDouble, KeepsTheSignOfZeroAndReadsNaN) {
    // Zero and minus zero compare equal, so only signbit can tell them apart. The next text is too
    // small for a double and shrinks to zero, but must keep its minus.
    EXPECT_TRUE(std::signbit(*ParseDouble("-0")));
    EXPECT_TRUE(std::signbit(*ParseDouble("-1e-400")));
    EXPECT_FALSE(std::signbit(*ParseDouble("0")));
    EXPECT_TRUE(std::isnan(*ParseDouble("nan")));
    EXPECT_TRUE(std::isnan(*ParseDouble(" -NaN")));
}

// The first text lies just under the midpoint of two neighbouring floats, about 1.00000012 and
// 1.00000024. Going through a double would land on the midpoint itself, and the tie would then go
// to the upper one.
TEST(ParseFloat, RoundsOnceToFloatAndOverflowsAtFloatRange) {
    // Halfway between two floats when first rounded to a double, below it when not.
    EXPECT_EQ(*ParseFloat("1.00000017881393432617187499"), 1.0000001192092896f);
    // This is 2^24 + 1, the first whole number a float cannot hold; the tie goes to the even
    // neighbour 16777216.
    EXPECT_EQ(*ParseFloat("16777217"), 16777216.0f);
    EXPECT_EQ(*ParseFloat("3.4e38"), 3.4e38f);
    // The largest float is about 3.403e38, so 3.4e38 above still fits and this does not, while a
    // double holds it easily.
    EXPECT_EQ(*ParseFloat("3.5e38"), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isfinite(*ParseDouble("3.5e38")));
    EXPECT_EQ(*ParseFloat("(1,000.5)"), -1000.5f);
    EXPECT_FALSE(ParseFloat("1.2.3").has_value());
}

TEST(ParseDouble, IgnoresTheGlobalCppLocale) {
    // The locale takes ownership of the facet, so the bare new needs no delete. A locale built
    // this way has no name, and installing it leaves the C locale alone, which is why that one is
    // tested separately.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Must be created after the switch, because a stream takes the global locale at construction.
    std::ostringstream probe;
    probe << 1.5;
    EXPECT_EQ(probe.str(), "1,5") << "the comma-decimal facet did not take effect";
    ExpectDoubleCases("comma-decimal C++ locale");
    EXPECT_EQ(ParseInt32(" 12 "), 12);
    std::locale::global(previous);
}

namespace {

// Sets a comma-decimal C locale for the scope: an installed one when there is one,
// else one compiled into a temporary directory (glibc reads LOCPATH on every setlocale).
class CommaDecimalCLocale {
public:
    // A null name only asks for the current setting. The answer is copied into a string because
    // later setlocale calls may overwrite the returned buffer.
    CommaDecimalCLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
        // The first name the system accepts stays in force. Returning from here leaves dir_ empty,
        // which tells the destructor that there is no directory or LOCPATH to undo.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                name_ = name;
                return;
            }
        }
        // The process id keeps test processes running side by side out of each other's directory.
        dir_ = std::filesystem::temp_directory_path() / ("parse-test-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // An empty name_ tells the test that no locale was found. The destructor still removes the
        // directory, since dir_ is already set.
        if (std::system(command.c_str()) != 0) return;
        const char* oldPath = std::getenv("LOCPATH");
        // An unset variable stays nullopt, so the destructor can remove LOCPATH again instead of
        // leaving it set to nothing.
        if (oldPath != nullptr) oldLocPath_ = oldPath;
        ::setenv("LOCPATH", dir_.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) name_ = "de_DE.UTF-8 (compiled for the test)";
    }
    // Undoes the constructor in reverse: first the locale, then the variable, and the directory
    // last, once neither of them refers to it.
    ~CommaDecimalCLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        if (!dir_.empty()) {
            if (oldLocPath_) {
                ::setenv("LOCPATH", oldLocPath_->c_str(), 1);
            } else {
                ::unsetenv("LOCPATH");
            }
            // With an error code a failed removal does not throw a filesystem error, which would
            // end the program when it escaped a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    const std::string& Name() const { return name_; }

private:
    std::string previous_;
    std::string name_;
    std::filesystem::path dir_;
    std::optional<std::string> oldLocPath_;
};

}  // namespace

TEST(ParseDouble, IgnoresACommaDecimalCLocale) {
    CommaDecimalCLocale locale;
    // Skips where the machine cannot supply such a locale, so a bare system does not count as a
    // failure.
    if (locale.Name().empty()) GTEST_SKIP() << "no comma-decimal C locale is installed and none could be compiled";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // The locale really is in force: the C library now stops at the point.
    EXPECT_EQ(std::strtod("1000.5", nullptr), 1000.0);
    ExpectDoubleCases(locale.Name().c_str());
    EXPECT_EQ(ParseFloat("1,000.5"), 1000.5f);
}

TEST(ParseInteger, IntegerStyleTable) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> as32;
        std::optional<std::int64_t> as64;
    };
    // Only surrounding white space and one leading sign are allowed around the digits. A value out
    // of range fails instead of wrapping: 2147483648 is empty for 32 bits and a value for 64. The
    // lowest 64-bit value comes from numeric_limits because its digits without the minus do not
    // fit a signed literal.
    const std::vector<Case> cases = {
        {" 12 ", 12, 12},
        {"\t+7\n", 7, 7},
        {"-0", 0, 0},
        {"007", 7, 7},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483648LL, -2147483648LL},
        {"2147483648", std::nullopt, 2147483648LL},
        {"-2147483649", std::nullopt, -2147483649LL},
        {"9223372036854775807", std::nullopt, 9223372036854775807LL},
        {"-9223372036854775808", std::nullopt, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"12.5", std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"5-", std::nullopt, std::nullopt},
        {"- 5", std::nullopt, std::nullopt},
        {"(5)", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"0x1", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"\xC2\xA0" "5", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got32 = ParseInt32(c.text);
        const auto got64 = ParseInt64(c.text);
        EXPECT_EQ(got32.has_value(), c.as32.has_value()) << "'" << c.text << "'";
        // A mismatch in presence has already been reported, so the values are read only when both
        // exist.
        if (got32 && c.as32) {
            EXPECT_EQ(*got32, *c.as32) << "'" << c.text << "'";
        }
        EXPECT_EQ(got64, c.as64) << "'" << c.text << "'";
    }
}

TEST(ParseBool, TrueFalseAnyCaseWithWhiteSpace) {
    struct Case {
        std::string text;
        std::optional<bool> expected;
    };
    // Only the two words count, not digits or "yes". Trailing zero characters are trimmed like
    // white space; that case passes its length, 5 letters plus 2 zeros, because a plain literal
    // would end at the first zero.
    const std::vector<Case> cases = {
        {"True", true},
        {"true ", true},
        {" FALSE", false},
        {"tRuE", true},
        {"\xC2\xA0true\xE3\x80\x80", true},  // no-break and ideographic spaces
        {std::string("false\0\0", 7), false},
        {"1", std::nullopt},
        {"0", std::nullopt},
        {"yes", std::nullopt},
        {"", std::nullopt},
        {"truex", std::nullopt},
        {"t rue", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseBool(c.text), c.expected) << "'" << c.text << "'";
}

TEST(TrimWhiteSpace, TrimsUnicodeSpaceButNotBrokenBytes) {
    EXPECT_EQ(TrimWhiteSpace("\xC2\xA0 ab c\t\xE2\x80\x83"), "ab c");
    // Neither outer byte forms a whole character here, so trimming stops at once and the spaces
    // further in stay.
    EXPECT_EQ(TrimWhiteSpace("\xFF x \xC2"), "\xFF x \xC2");
    EXPECT_EQ(TrimWhiteSpace(" \n "), "");
    EXPECT_TRUE(IsBlank("\r\n\t \xE2\x80\xA8"));
    EXPECT_FALSE(IsBlank(" . "));
}
