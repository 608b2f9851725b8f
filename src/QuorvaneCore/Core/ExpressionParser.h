#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Evaluates the boolean rule expressions that the backend sends for attribution
// events and audience segments, e.g. `level >= 10 && totalRewardedCount > 2` or
// `!newSession`, over a context of the player's current values.
//
// Remote rules are untrusted text: every stage is a single loop over its input (no
// recursion), the input length is capped, and any malformed expression is simply
// false. Nothing here logs or throws.
class ExpressionParser {
public:
    enum class TokenType {
        Number = 0,
        String = 1,
        Boolean = 2,
        Identifier = 3,
        Operator = 4,
        LeftParen = 5,
        RightParen = 6,
    };

    struct Token {
        TokenType Type = TokenType::Identifier;
        std::string Value;

        bool operator==(const Token&) const = default;
    };

    // A value of the context, and of the evaluation stack. std::monostate is a value
    // the caller explicitly left empty: it is false, equals only another empty value
    // and orders before everything else. Other integer types convert to int32_t or
    // int64_t on construction; a std::uint64_t needs an explicit cast.
    using ContextValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string>;

    // Identifier to value. std::less<> so that lookups by string_view need no copy.
    // Built in place, e.g.
    //   ExpressionParser::Context context{{"level", level}, {"ltv", ltvFloat},
    //                                     {"timespend", minutesInt64}, {"newSession", true}};
    using Context = std::map<std::string, ContextValue, std::less<>>;

    // Binding strength of each operator the evaluator knows; a pair of operator
    // characters that is not listed here ("=!", "=<", a lone "=") makes the whole
    // expression false.
    static constexpr std::array<std::pair<std::string_view, int>, 9> OperatorPrecedence{{
        {"||", 1},
        {"&&", 2},
        {"==", 3},
        {"!=", 3},
        {"<", 4},
        {">", 4},
        {"<=", 4},
        {">=", 4},
        {"!", 5},
    }};

    // Longer remote rules are refused (false) rather than tokenised: real rules are
    // a few hundred characters, and this bounds the memory one rule can take.
    static constexpr std::size_t MaxExpressionLength = 64 * 1024;

    // The expression's truth over the context; false for an empty, malformed or
    // too long expression, for one naming an identifier missing from the context,
    // and for one whose result is not a boolean, a number or the text "True"/"False".
    static bool EvaluateExpression(const Context& context, std::string_view expression) noexcept;

    // The stages, public for tests and diagnostics.
    static std::optional<int> PrecedenceOf(std::string_view op);
    static std::vector<Token> Tokenize(std::string_view expression);
    // Shunting-yard. Unmatched parentheses are tolerated (a stray ")" empties the
    // stack, a "(" left open is skipped later); empty when an operator missing from
    // OperatorPrecedence has to be compared with another.
    static std::optional<std::vector<Token>> ConvertToPostfix(std::vector<Token> tokens);
    // Empty when the expression fails as a whole (a missing identifier or operand,
    // or not exactly one value left); the single value otherwise.
    static std::optional<ContextValue> EvaluatePostfix(const Context& context, const std::vector<Token>& postfix);

    // The conversions the operators use, public so that callers and tests share them.
    // A number is true when non-zero, a text when it reads "True" or "False" (any
    // case, white space around); anything else does not convert.
    static std::optional<bool> ToBoolean(const ContextValue& value);
    // Equality of doubles for any two numbers, otherwise same type and same value.
    static bool AreEqual(const ContextValue& left, const ContextValue& right);
    // Ordering behind "<", "<=", ">", ">=". Numbers compare as doubles (a float is
    // widened first, so 0.1f is above the literal 0.1), and NaN is unordered; two
    // booleans or two texts compare as themselves (texts byte by byte); a mix of
    // types compares the texts of the two values byte by byte.
    static std::partial_ordering Compare(const ContextValue& left, const ContextValue& right);
    // The text a value compares by when the other operand has another type: "True"
    // and "False", integers in decimal, floats and doubles in their shortest
    // round-trip form ("0.5", "1E+20", "NaN", "-Infinity"), "." as the decimal point.
    static std::string TextOf(const ContextValue& value);
};
