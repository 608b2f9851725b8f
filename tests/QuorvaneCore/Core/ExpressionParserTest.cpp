/*
 * Pins down the rule language by running expressions against a context of player values. Whole
 * expressions go through EvaluateExpression, which shows just its bool; separate tests look at the
 * stages beneath it, from Tokenize to ConvertToPostfix, and at TextOf, whose texts decide
 * comparisons between unlike types. The last tests feed it input at the length cap, deep nesting
 * and random strings built from the piece lists. An expression that cannot be evaluated yields
 * false, so false alone does not tell a failure from a real answer.
 */
#include "QuorvaneCore/Core/ExpressionParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using Parser = ExpressionParser;
using TokenType = ExpressionParser::TokenType;
using Token = ExpressionParser::Token;
using ContextValue = ExpressionParser::ContextValue;

namespace {

// The player's values the way the attribution rules and the segment rules offer them.
Parser::Context PlayerContext() {
    const int level = 12;
    const long timespend = 65;
    // ltv and ltvDouble are both written 0.1 but differ once the float is widened. nothing is a
    // present key with an empty value, which is not the same as an absent key: !nothing is true,
    // while !missing is false because the failed lookup sinks the whole expression.
    return {
        {"level", level},
        {"levelCompleteCount", 11},
        {"totalInterstitialCount", 25},
        {"totalRewardedCount", 3},
        {"timespend", timespend},
        {"ltv", 0.1f},
        {"half", 0.5f},
        {"ltvDouble", 0.1},
        {"newSession", true},
        {"isBuyer", false},
        {"name", "abc"},
        {"five", "5"},
        {"yes", "True"},
        {"word", "maybe"},
        {"quoted", "ab\"c d"},
        {"nothing", std::monostate{}},
        {"notANumber", std::numeric_limits<double>::quiet_NaN()},
    };
}

// Holds just the final bool, so a failing expression and a false one look the same in a row;
// wrapping it in ! tells them apart, as !(level =< 5) is true.
struct Case {
    std::string expression;
    bool expected;
};

// One table for the whole language; each line names what it pins down.
const std::vector<Case>& ExpressionCases() {
    // Some rows look alike and differ for a reason. In level<-5 the minus belongs to the number,
    // so 12 is compared with -5. true || missing fails since an unknown name sinks the expression
    // even where the left side decides, but true || word holds because word exists and is not read
    // as a bool there. word || true does have to read maybe as a bool and gives false, which
    // !(word || true) turns to true.
    static const std::vector<Case> cases = {
        // precedence and associativity
        {"level >= 10 && totalRewardedCount > 2", true},
        {"level >= 13 && totalRewardedCount > 2", false},
        {"level>=10&&totalRewardedCount>2", true},
        {"true || false && false", true},
        {"(true || false) && false", false},
        {"false && false || true", true},
        {"level > 5 == true", true},
        {"true == level > 5", true},
        {"level > 5 != level < 20", false},
        {"timespend >= 60 && levelCompleteCount == 11 && totalInterstitialCount == 25", true},
        {"level == 12", true},
        {"level == 12.0", true},
        {"level == 1.2e1", true},
        {"level != 12", false},
        {"level<-5", false},
        {"-5 < level", true},
        {"1,000 == 1000", true},
        {"level > 1,000", false},
        {"1000.5 > 1000", true},
        {"5", true},
        {"0", false},
        {"0.0", false},
        {"level", true},
        // negation
        {"!newSession", false},
        {"!isBuyer", true},
        {"!newSession || isBuyer", false},
        {"!(newSession && isBuyer)", true},
        {"!(!newSession)", true},
        {"!level", false},
        {"!0", true},
        {"isBuyer == !newSession", true},
        {"! ! newSession", false},  // left-associative "!": the first one has no operand
        {"!!newSession", false},    // one unknown operator "!!"
        // parentheses
        {"((level == 12))", true},
        {"level == (12)", true},
        {"(level == 12", true},  // an open "(" is dropped
        {"level == 12)", true},  // so is a stray ")"
        {")level == 12(", true},
        {"(level == 12)) || (true", true},
        {"()", false},
        // unknown operators
        {"level = 12", false},
        {"level =! 12", false},
        {"level=!12", false},
        {"level =< 12", false},
        {"level => 12", false},
        {"level === 12", false},
        {"level <> 12", false},
        {"level & 1", false},
        {"level | 1", false},
        {"!(level =< 5)", true},  // an operator outside the table yields false
        {"true || (level =! 5)", true},
        {"level =< 5 && true", false},  // ... and fails the rule once its precedence is needed
        // missing or extra operands
        {"", false},
        {" \t\n", false},
        {"==", false},
        {"level ==", false},
        {"== 12", false},
        {"!", false},
        {"&& true", false},
        {"level 12", false},
        {"true true", false},
        {"level > 5 6", false},
        // missing identifiers and unknown characters
        {"missing", false},
        {"missing || true", false},
        {"true || missing", false},
        {"!missing", false},
        {"Level == 12", false},
        {"True", false},
        {"newSession == True", false},
        {"level # 12", false},
        {"level == 12 ;", false},
        {"5- == 5", false},
        {"\xC2\xA4" "5 == 5", false},
        // white space is any Unicode blank
        {"level\xC2\xA0==\xC2\xA0" "12", true},
        {"level\xE3\x80\x80==\t12\r\n", true},
        {"level\xC0\xA0==\xC0\xA0" "12", false},  // an overlong blank is just a byte
        // texts and numbers
        {"five == 5", false},
        {"5 == \"5\"", false},
        {"five == \"5\"", true},
        {"name == \"abc\"", true},
        {"\"abc\" == name", true},
        {"name != \"abc\"", false},
        {"name == \"ABC\"", false},
        {"name == abc", false},
        {"name == \"abc", false},
        {"\"a b\" == \"a b\"", true},
        {"\"x == (y)\" == \"x == (y)\"", true},
        {"\"\" == \"\"", true},
        {"quoted == ab\"c d\"", true},  // text before a quote belongs to the string
        {"level < \"5\"", true},        // "12" sorts before "5"
        {"level > \"5\"", false},
        {"ltv < \"abc\"", true},
        {"isBuyer < \"abc\"", true},  // "False" before "abc"
        {"name > \"abb\"", true},
        {"\"b\" > \"B\"", true},
        {"yes", true},
        {"\"true\"", true},
        {"\" FALSE \"", false},
        {"\"yes\"", false},
        {"word", false},
        {"!word", false},
        {"word || true", false},
        {"true || word", true},
        {"word && true", false},
        {"false && word", false},
        {"!(word || true)", true},
        {"word == \"maybe\"", true},
        // float against double: the float is widened, 0.1f is just above 0.1
        {"ltv == 0.1", false},
        {"ltv > 0.1", true},
        {"ltv >= 0.1", true},
        {"ltv < 0.1", false},
        {"ltv == ltvDouble", false},
        {"ltvDouble == 0.1", true},
        {"half == 0.5", true},
        {"ltv > 0.5", false},
        {"half > 0.4", true},
        // booleans against literals
        {"newSession == true", true},
        {"newSession == false", false},
        {"isBuyer == false", true},
        {"newSession != false", true},
        {"newSession > isBuyer", true},
        {"newSession == \"True\"", false},
        {"true == 1", false},
        {"level == true", false},
        // a value left empty on purpose
        {"nothing", false},
        {"!nothing", true},
        {"nothing == nothing", true},
        {"nothing == 0", false},
        {"nothing < 0", true},
        {"nothing >= nothing", true},
        {"level > nothing", true},
        // NaN and infinities
        {"notANumber", true},
        {"NaN == NaN", false},
        {"notANumber != notANumber", true},
        {"notANumber < 1", false},
        {"notANumber >= 1", false},
        {"notANumber <= notANumber", false},
        {"Infinity > 1e308", true},
        {"Infinity == 1e400", true},
        {"-Infinity < level", true},
    };
    return cases;
}

TEST(ExpressionParser, ExpressionTable) {
    const Parser::Context context = PlayerContext();
    for (const Case& c : ExpressionCases()) {
        EXPECT_EQ(Parser::EvaluateExpression(context, c.expression), c.expected) << "expression: " << c.expression;
    }
}

TEST(ExpressionParser, AttributionRulesFollowThePlayer) {
    Parser::Context context = PlayerContext();
    const std::string rule = "level >= 10 && totalRewardedCount > 2";
    EXPECT_TRUE(Parser::EvaluateExpression(context, rule));
    context["level"] = 9;
    EXPECT_FALSE(Parser::EvaluateExpression(context, rule));

    // The first check with rules sees newSession true, every later one false.
    EXPECT_FALSE(Parser::EvaluateExpression(context, "!newSession"));
    context["newSession"] = false;
    EXPECT_TRUE(Parser::EvaluateExpression(context, "!newSession"));

    // The rule checkers hold one parser object and call through it.
    const ExpressionParser parser;
    context["ltv"] = 0.6f;
    EXPECT_TRUE(parser.EvaluateExpression(context, "ltv > 0.5"));
    context["ltv"] = 0.4f;
    EXPECT_FALSE(Parser::EvaluateExpression(context, "ltv > 0.5"));
}

TEST(ExpressionParser, ContextTakesTheCallersTypesAsTheyAre) {
    const short small = 3;
    const unsigned count = 4000000000U;
    const long long big = 1LL << 40;
    const std::string text = "t";
    Parser::Context context{{"i", 1}, {"s", small}, {"u", count}, {"l", 2L}, {"ll", big}, {"f", 1.5f},
                            {"d", 2.5},  {"b", true},  {"c", "x"},   {"str", text}};
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(context["i"]));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(context["s"]));
    // 4000000000 is above 2147483647, the largest 32-bit signed value, so an unsigned must go to
    // 64 bits to keep its value.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(context["u"]));
    // long is 32 bits wide on some platforms; it is stored as 64 bits regardless.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(context["l"]));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(context["ll"]));
    EXPECT_TRUE(std::holds_alternative<float>(context["f"]));
    EXPECT_TRUE(std::holds_alternative<double>(context["d"]));
    EXPECT_TRUE(std::holds_alternative<bool>(context["b"]));
    // A string literal decays to a pointer, and a pointer converts to bool by itself; the context
    // has to pick the text instead, or c would just be true.
    EXPECT_TRUE(std::holds_alternative<std::string>(context["c"]));
    EXPECT_TRUE(std::holds_alternative<std::string>(context["str"]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ContextValue{}));

    EXPECT_TRUE(Parser::EvaluateExpression(context, "u == 4000000000 && ll == 1099511627776 && s > i"));
    EXPECT_TRUE(Parser::EvaluateExpression(context, "f < d && i < l && b && c == \"x\" && str == \"t\""));
    // An integer beyond 2^53 compares as its double, like every number.
    context["ll"] = (1LL << 53) + 1;
    // 2^53 + 1 has no exact double and rounds to 9007199254740992, so it equals the literal one
    // below it.
    EXPECT_TRUE(Parser::EvaluateExpression(context, "ll == 9007199254740992"));
    // Found by a string_view without a copy of the key.
    EXPECT_EQ(context.find(std::string_view("i"))->second, ContextValue{1});
}

TEST(ExpressionParser, TokenizerSplitsOperatorsQuotesAndTexts) {
    struct TokenCase {
        std::string expression;
        std::vector<Token> tokens;
    };
    // Operator characters are taken two at a time at most: !!! gives !! and then !, and =! is one
    // operator outside the table. A minus is not one of them, so <-5 splits into < and -5. In the
    // three-quote row the first two make an empty string and the last, never closed, becomes an
    // identifier. Text before a quote joins the string, with the opening quote kept and the
    // closing one dropped.
    const std::vector<TokenCase> cases = {
        {"a=!b", {{TokenType::Identifier, "a"}, {TokenType::Operator, "=!"}, {TokenType::Identifier, "b"}}},
        {"!!!x", {{TokenType::Operator, "!!"}, {TokenType::Operator, "!"}, {TokenType::Identifier, "x"}}},
        {"a<-5", {{TokenType::Identifier, "a"}, {TokenType::Operator, "<"}, {TokenType::Number, "-5"}}},
        {"\"a b\"==c", {{TokenType::String, "a b"}, {TokenType::Operator, "=="}, {TokenType::Identifier, "c"}}},
        {"ab\"c (d)\"e", {{TokenType::String, "ab\"c (d)"}, {TokenType::Identifier, "e"}}},
        {"\"\"\"", {{TokenType::String, ""}, {TokenType::Identifier, "\""}}},
        {"\"open", {{TokenType::Identifier, "\"open"}}},
        {"1,000.5 true True 5- -5 NaN 1e3 1e", {{TokenType::Number, "1,000.5"}, {TokenType::Boolean, "true"},
                                             {TokenType::Identifier, "True"}, {TokenType::Identifier, "5-"},
                                             {TokenType::Number, "-5"}, {TokenType::Number, "NaN"},
                                             {TokenType::Number, "1e3"}, {TokenType::Identifier, "1e"}}},
        {"(f(x))", {{TokenType::LeftParen, "("}, {TokenType::Identifier, "f"}, {TokenType::LeftParen, "("},
                    {TokenType::Identifier, "x"}, {TokenType::RightParen, ")"}, {TokenType::RightParen, ")"}}},
        {" \xC2\xA0 ", {}},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(Parser::Tokenize(c.expression), c.tokens) << "expression: " << c.expression;
    }
}

TEST(ExpressionParser, PostfixOrdersByPrecedenceAndToleratesUnbalancedParentheses) {
    auto postfixText = [](const std::string& expression) {
        const auto postfix = Parser::ConvertToPostfix(Parser::Tokenize(expression));
        if (!postfix) return std::string("<fails>");
        std::string out;
        for (const Token& token : *postfix) out += (out.empty() ? "" : " ") + token.Value;
        return out;
    };
    // ! binds tightest and goes out right after c, then ==, && and ||; the operators wait on the
    // stack until a weaker one or the end releases them.
    EXPECT_EQ(postfixText("a || b && !c == d"), "a b c ! d == && ||");
    EXPECT_EQ(postfixText("(a || b) && c"), "a b || c &&");
    EXPECT_EQ(postfixText("a < b < c"), "a b < c <");
    // The second ! has the same precedence and pushes the first out before any operand was
    // written, which leaves the first with nothing to negate. That is why ! ! newSession is false
    // in the table.
    EXPECT_EQ(postfixText("! ! a"), "! a !");
    // An unclosed parenthesis stays on the stack and comes out in the postfix, so the evaluation
    // step has to pass over it; a stray closing one leaves no token.
    EXPECT_EQ(postfixText("a && (b"), "a b ( &&");
    EXPECT_EQ(postfixText("a) && b"), "a b &&");
    EXPECT_EQ(postfixText("a =< b"), "a b =<");
    // Precedence is looked up when two operators meet. Alone, =< passes through as in the check
    // above; next to &&, in either order, there is no number to compare and the conversion gives
    // no result.
    EXPECT_EQ(postfixText("a =< b && c"), "<fails>");
    EXPECT_EQ(postfixText("a && b =< c"), "<fails>");

    EXPECT_EQ(Parser::PrecedenceOf("||"), 1);
    EXPECT_EQ(Parser::PrecedenceOf("!"), 5);
    EXPECT_EQ(Parser::PrecedenceOf("=!"), std::nullopt);
}

TEST(ExpressionParser, MixedTypesCompareByTheseTexts) {
    struct TextCase {
        ContextValue value;
        std::string text;
    };
    // Doubles keep plain digits at 1e14 and switch to an exponent at 1e15, floats already at 1e7;
    // on the small side 0.0001 is plain and 0.00001 is not. The exponent has a sign and at least
    // two digits. A float is written from its own precision, so 0.1f gives 0.1 and not the digits
    // of the widened double.
    const std::vector<TextCase> cases = {
        {true, "True"},
        {false, "False"},
        {12, "12"},
        {std::int64_t{-5}, "-5"},
        {0.5, "0.5"},
        {123.456, "123.456"},
        {1e14, "100000000000000"},
        {1e15, "1E+15"},
        {1e20, "1E+20"},
        {1.5e-7, "1.5E-07"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {-0.0, "-0"},
        {0.1f, "0.1"},
        {1234567.0f, "1234567"},
        {1e7f, "1E+07"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::string("x y"), "x y"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Parser::TextOf(c.value), c.text) << "alternative " << c.value.index();
    }
}

// A comma-decimal locale of the program must not change how a rule reads its numbers.
struct CommaDecimal : std::numpunct<char> {
    // With these three, a stream would print 1000.5 as 1.000,5, the two signs in each other's
    // place.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ExpressionParser, NumbersUseThePointInEveryLocale) {
    // The locale object takes ownership of the facet and deletes it, so the bare new needs no
    // matching delete.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const Parser::Context context = PlayerContext();
    EXPECT_TRUE(Parser::EvaluateExpression(context, "half == 0.5 && level > 11.5 && 1,000.5 > 1000"));
    EXPECT_FALSE(Parser::EvaluateExpression(context, "half == 0,5"));
    EXPECT_EQ(Parser::TextOf(0.5), "0.5");
    // The global locale belongs to the whole process. The checks above are EXPECT, not ASSERT, so
    // that a failure still reaches this call and later tests get the old locale back.
    std::locale::global(previous);
}

TEST(ExpressionParser, HugeAndDeepInputsNeitherRecurseNorPassTheCap) {
    const Parser::Context context = PlayerContext();
    // Padded with blanks to exactly the cap, which is still accepted; one more blank changes
    // nothing in the meaning, so the false that follows comes from the length.
    std::string atCap = "level == 12";
    atCap.resize(Parser::MaxExpressionLength, ' ');
    EXPECT_TRUE(Parser::EvaluateExpression(context, atCap));
    EXPECT_FALSE(Parser::EvaluateExpression(context, atCap + " "));

    // Nesting far deeper than any recursive evaluator's stack would survive.
    const std::size_t depth = 30000;
    // 30000 parentheses on each side and the 10-letter name make 60010 characters, which still
    // fits the cap.
    const std::string nested = std::string(depth, '(') + "newSession" + std::string(depth, ')');
    EXPECT_TRUE(Parser::EvaluateExpression(context, nested));
    std::string negations;
    // The parenthesis after each ! is needed, as !! would be read as one unknown operator. isBuyer
    // is false, and 10001 negations turn it to true.
    for (int i = 0; i < 10001; ++i) negations += "!(";
    negations += "isBuyer" + std::string(10001, ')');
    EXPECT_TRUE(Parser::EvaluateExpression(context, negations));  // an odd count of "!"

    // Each piece is 13 characters and is added while more than 20 remain, so at least 8 are left
    // at the end, enough for true or false.
    std::string chain;
    while (chain.size() + 20 < Parser::MaxExpressionLength) chain += "level > 1 && ";
    EXPECT_TRUE(Parser::EvaluateExpression(context, chain + "true"));
    EXPECT_FALSE(Parser::EvaluateExpression(context, chain + "false"));
}

// Pieces of the parser's own alphabet for the random inputs: ones the context and the
// operator table know, and ones that make an expression fail.
const std::vector<std::string>& GoodOperands() {
    // The pieces live in a static list, so the references handed out by pick stay valid. The last
    // one has an operator and parentheses inside quotes, which must stay plain text.
    static const std::vector<std::string> pieces = {
        "level", "ltv", "half", "newSession", "isBuyer", "name", "five", "yes", "word", "nothing", "notANumber",
        "true", "false", "0", "5", "12", "-3", "0.5", "0.1", "1,000", "1e3", "1e400", "NaN", "Infinity",
        "-Infinity", "\"abc\"", "\"5\"", "\"\"", "\"True\"", "\"a (b) == c\""};
    return pieces;
}
const std::vector<std::string>& BadOperands() {
    // Names are case-sensitive, so Level and True are unknown; the number-like ones do not parse.
    // "open can pair with a later quote and swallow what lies between.
    static const std::vector<std::string> pieces = {"missing", "Level", "True", "5-", "1.2.3", "1e", "\"open"};
    return pieces;
}
const std::vector<std::string>& GoodOperators() {
    static const std::vector<std::string> pieces = {"||", "&&", "==", "!=", "<", ">", "<=", ">="};
    return pieces;
}
const std::vector<std::string>& BadOperators() {
    static const std::vector<std::string> pieces = {"=", "&", "|", "=!", "=<", "!!", "===", "<>"};
    return pieces;
}
const std::vector<std::string>& Junk() {
    // The zero byte is built with a count because a \0 literal would end at once and give an empty
    // string.
    static const std::vector<std::string> pieces = {
        "#", "@", ";", ".", ",", "\"", std::string(1, '\0'), "\xC2\xA0", "\xE3\x80\x80", "\xFF", "\xC0\xA0",
        "\t", "\n", "$", "\xC2\xA4", "e", "+", "-"};
    return pieces;
}

std::string RandomExpression(std::mt19937& random) {
    auto pick = [&random](const std::vector<std::string>& pieces) -> const std::string& {
        return pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    };
    // Draws 0 to 99, so chance(3) is true for 0, 1 and 2.
    auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    // A target, not a limit: the last round may run past it. With 0 the first branch still gives
    // one operand, the second an empty string.
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 300)(random);
    std::string out;
    if (chance(50)) {
        // Mostly well formed: operand (operator operand)*, with negations, parentheses
        // that are usually balanced, and the odd stray piece.
        int open = 0;
        while (out.size() < length) {
            if (chance(20)) out += "!";
            if (chance(25)) {
                out += "(";
                ++open;
            }
            out += chance(3) ? pick(BadOperands()) : pick(GoodOperands());
            // open counts the parentheses not yet closed, so this loop adds no ) without a (
            // before it.
            while (open > 0 && chance(30)) {
                out += ")";
                --open;
            }
            if (chance(2)) out += pick(Junk());
            out += chance(70) ? " " : "";
            out += chance(3) ? pick(BadOperators()) : pick(GoodOperators());
            out += chance(70) ? " " : "";
        }
        // The loop ends on an operator, which needs a right-hand operand.
        out += pick(GoodOperands());
        if (!chance(10)) out += std::string(static_cast<std::size_t>(open), ')');
    } else {
        while (out.size() < length) {
            switch (std::uniform_int_distribution<int>(0, 5)(random)) {
                case 0: out += pick(chance(80) ? GoodOperands() : BadOperands()); break;
                case 1: out += pick(chance(80) ? GoodOperators() : BadOperators()); break;
                case 2: out += chance(50) ? "(" : ")"; break;
                case 3: out += pick(Junk()); break;
                case 4: out += " "; break;
                default: out += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random)); break;
            }
        }
    }
    return out;
}

TEST(ExpressionParser, RandomInputsEvaluateAndStayConsistent) {
    const Parser::Context context = PlayerContext();
    // A fixed seed repeats the same run. The distributions may differ between standard libraries,
    // so the count at the end is held to a loose bound.
    std::mt19937 random(20240611);
    int trueCount = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string expression = RandomExpression(random);
        // False may mean a failure, and then the negated form would be false as well, so only true
        // results can be checked further.
        if (!Parser::EvaluateExpression(context, expression)) continue;
        ++trueCount;
        // Unbalanced parentheses are tolerated, so wrapping one can regroup it.
        int depth = 0;
        bool balanced = true;
        // The sum alone is not enough: a)(b ends at 0 but dips to -1, and wrapping it would pair
        // the parentheses anew.
        for (char ch : expression) {
            depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
            balanced = balanced && depth >= 0;
        }
        if (!balanced || depth != 0) continue;
        // A true balanced expression keeps its truth when grouped, and "!" flips it.
        ASSERT_TRUE(Parser::EvaluateExpression(context, "(" + expression + ")")) << expression;
        ASSERT_FALSE(Parser::EvaluateExpression(context, "!(" + expression + ")")) << expression;
    }
    // The generator must reach the evaluator's deep paths, not only fail early.
    EXPECT_GT(trueCount, 5000);
}

}  // namespace
