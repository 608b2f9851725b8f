#include "QuorvaneCore/Core/ExpressionParser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <type_traits>

#include "engine/Parse.h"

namespace {

using TokenType = ExpressionParser::TokenType;
using Token = ExpressionParser::Token;
using ContextValue = ExpressionParser::ContextValue;

bool IsOperatorChar(char c) { return c == '!' || c == '&' || c == '<' || c == '=' || c == '>' || c == '|'; }

// Byte length of the white-space character starting at text[i], 0 when there is
// none. Rules come in as UTF-8 and may carry a no-break space or an ideographic
// space between words; those separate tokens just like a blank does.
std::size_t WhiteSpaceLength(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return engine::IsWhiteSpace(b0) ? 1 : 0;
    // Every non-ASCII white-space character is a two- or three-byte sequence.
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t smallest = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        smallest = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        smallest = 0x800;
    } else {
        return 0;
    }
    if (text.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // An overlong form of a blank is not a blank.
    if (cp < smallest) return 0;
    return engine::IsWhiteSpace(cp) ? len : 0;
}

// Numbers in rules are written in the invariant style ("." decimal point, ","
// thousands, optional leading sign and exponent, "Infinity", "NaN") whatever the
// device's language. engine::ParseDouble also takes a trailing sign and a currency
// symbol, which a rule number never has: "5-" stays a name.
std::optional<double> ParseRuleNumber(std::string_view text) {
    if (text.empty() || text.back() == '+' || text.back() == '-') return std::nullopt;
    if (text.find("\xC2\xA4") != std::string_view::npos) return std::nullopt;
    return engine::ParseDouble(text);
}

Token ClassifyText(std::string text) {
    if (text == "true" || text == "false") return {TokenType::Boolean, std::move(text)};
    if (ParseRuleNumber(text)) return {TokenType::Number, std::move(text)};
    return {TokenType::Identifier, std::move(text)};
}

std::string TrimQuotes(std::string_view text) {
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of('"');
    return std::string(text.substr(first, last - first + 1));
}

bool IsNumeric(const ContextValue& value) {
    return std::holds_alternative<std::int32_t>(value) || std::holds_alternative<std::int64_t>(value) ||
           std::holds_alternative<float>(value) || std::holds_alternative<double>(value);
}

double ToDouble(const ContextValue& value) {
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
                return static_cast<double>(v);
            } else {
                return 0.0;
            }
        },
        value);
}

// Shortest round-trip digits laid out the general way: positional while the
// decimal exponent is in [-5, precision), scientific with a signed two-digit
// exponent outside it ("1E+20", "1.5E-07").
template <typename T>
std::string FloatingText(T value, int precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));  // "-1.25e+20"
    std::string out;
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

    if (exponent >= precision || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "E-" : "E+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

// The result of a binary operator; empty for an operator the evaluator does not know.
std::optional<bool> ApplyBinary(std::string_view op, const ContextValue& left, const ContextValue& right) {
    if (op == "||") {
        // A side that is not a boolean makes the operator false, but only when it is looked at.
        const std::optional<bool> l = ExpressionParser::ToBoolean(left);
        if (!l) return false;
        if (*l) return true;
        return ExpressionParser::ToBoolean(right).value_or(false);
    }
    if (op == "&&") {
        const std::optional<bool> l = ExpressionParser::ToBoolean(left);
        if (!l || !*l) return false;
        return ExpressionParser::ToBoolean(right).value_or(false);
    }
    if (op == "==") return ExpressionParser::AreEqual(left, right);
    if (op == "!=") return !ExpressionParser::AreEqual(left, right);
    if (op == "<") return ExpressionParser::Compare(left, right) < 0;
    if (op == "<=") return ExpressionParser::Compare(left, right) <= 0;
    if (op == ">") return ExpressionParser::Compare(left, right) > 0;
    if (op == ">=") return ExpressionParser::Compare(left, right) >= 0;
    return std::nullopt;
}

}  // namespace

std::optional<int> ExpressionParser::PrecedenceOf(std::string_view op) {
    for (const auto& [name, precedence] : OperatorPrecedence) {
        if (name == op) return precedence;
    }
    return std::nullopt;
}

std::vector<ExpressionParser::Token> ExpressionParser::Tokenize(std::string_view expression) {
    std::vector<Token> tokens;
    std::string current;
    bool inQuotes = false;
    auto emitCurrent = [&] {
        if (current.empty()) return;
        tokens.push_back(ClassifyText(std::move(current)));
        current.clear();
    };

    const std::size_t n = expression.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = expression[i];
        if (c == '"') {
            // Text gathered before an opening quote becomes part of the string.
            current += c;
            if (inQuotes) {
                tokens.push_back({TokenType::String, TrimQuotes(current)});
                current.clear();
            }
            inQuotes = !inQuotes;
            ++i;
        } else if (inQuotes) {
            current += c;
            ++i;
        } else if (const std::size_t blank = WhiteSpaceLength(expression, i); blank != 0) {
            emitCurrent();
            i += blank;
        } else if (IsOperatorChar(c)) {
            emitCurrent();
            // Any two operator characters in a row are one token, so "=!" and "=<" are
            // operators of their own (unknown ones) rather than "=" followed by "!".
            const std::size_t len = (i + 1 < n && IsOperatorChar(expression[i + 1])) ? 2 : 1;
            tokens.push_back({TokenType::Operator, std::string(expression.substr(i, len))});
            i += len;
        } else if (c == '(' || c == ')') {
            emitCurrent();
            tokens.push_back({c == '(' ? TokenType::LeftParen : TokenType::RightParen, std::string(1, c)});
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    // An unclosed quote leaves text starting with '"', which can only be a name.
    emitCurrent();
    return tokens;
}

std::optional<std::vector<ExpressionParser::Token>> ExpressionParser::ConvertToPostfix(std::vector<Token> tokens) {
    std::vector<Token> output;
    std::vector<Token> stack;
    output.reserve(tokens.size());
    for (Token& token : tokens) {
        switch (token.Type) {
            case TokenType::Number:
            case TokenType::String:
            case TokenType::Boolean:
            case TokenType::Identifier:
                output.push_back(std::move(token));
                break;
            case TokenType::Operator: {
                // An operator outside the table only fails the rule when its precedence
                // must be compared; pushed onto an empty stack or a parenthesis it is kept
                // and later evaluates to false, as rules written against it expect.
                const std::optional<int> precedence = PrecedenceOf(token.Value);
                // Left-associative throughout, "!" included: "! ! a" is "(!) (! a)".
                while (!stack.empty() && stack.back().Type == TokenType::Operator) {
                    const std::optional<int> top = PrecedenceOf(stack.back().Value);
                    if (!precedence || !top) return std::nullopt;
                    if (*top < *precedence) break;
                    output.push_back(std::move(stack.back()));
                    stack.pop_back();
                }
                stack.push_back(std::move(token));
                break;
            }
            case TokenType::LeftParen:
                stack.push_back(std::move(token));
                break;
            case TokenType::RightParen:
                while (!stack.empty() && stack.back().Type != TokenType::LeftParen) {
                    output.push_back(std::move(stack.back()));
                    stack.pop_back();
                }
                // An unmatched ")" has emptied the stack; rules written with one stay readable.
                if (!stack.empty()) stack.pop_back();
                break;
        }
    }
    // A "(" left open goes to the output too, where evaluation skips it.
    while (!stack.empty()) {
        output.push_back(std::move(stack.back()));
        stack.pop_back();
    }
    return output;
}

std::optional<ExpressionParser::ContextValue> ExpressionParser::EvaluatePostfix(const Context& context,
                                                                                const std::vector<Token>& postfix) {
    std::vector<ContextValue> values;
    for (const Token& token : postfix) {
        switch (token.Type) {
            case TokenType::Number: {
                const std::optional<double> number = ParseRuleNumber(token.Value);
                if (!number) return std::nullopt;
                values.emplace_back(*number);
                break;
            }
            case TokenType::String:
                values.emplace_back(token.Value);
                break;
            case TokenType::Boolean: {
                const std::optional<bool> flag = engine::ParseBool(token.Value);
                if (!flag) return std::nullopt;
                values.emplace_back(*flag);
                break;
            }
            case TokenType::Identifier: {
                const auto found = context.find(token.Value);
                if (found == context.end()) return std::nullopt;
                values.push_back(found->second);
                break;
            }
            case TokenType::LeftParen:
            case TokenType::RightParen:
                break;
            case TokenType::Operator: {
                if (token.Value == "!") {
                    if (values.empty()) return std::nullopt;
                    const std::optional<bool> operand = ToBoolean(values.back());
                    values.back() = operand ? !*operand : false;
                    break;
                }
                if (values.size() < 2) return std::nullopt;
                ContextValue right = std::move(values.back());
                values.pop_back();
                // An operator outside the table yields false and evaluation goes on.
                const std::optional<bool> result =
                    PrecedenceOf(token.Value) ? ApplyBinary(token.Value, values.back(), right) : std::optional<bool>(false);
                if (!result) return std::nullopt;
                values.back() = *result;
                break;
            }
        }
    }
    if (values.size() != 1) return std::nullopt;
    return std::move(values.front());
}

bool ExpressionParser::EvaluateExpression(const Context& context, std::string_view expression) noexcept {
    if (expression.size() > MaxExpressionLength) return false;
    try {
        const std::optional<std::vector<Token>> postfix = ConvertToPostfix(Tokenize(expression));
        if (!postfix) return false;
        const std::optional<ContextValue> value = EvaluatePostfix(context, *postfix);
        if (!value) return false;
        return ToBoolean(*value).value_or(false);
    } catch (...) {
        // Only allocation can fail here; a rule that cannot be evaluated is false.
        return false;
    }
}

std::optional<bool> ExpressionParser::ToBoolean(const ContextValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<bool> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return engine::ParseBool(v);
            } else {
                return v != 0;  // NaN is non-zero, so true
            }
        },
        value);
}

bool ExpressionParser::AreEqual(const ContextValue& left, const ContextValue& right) {
    if (IsNumeric(left) && IsNumeric(right)) return ToDouble(left) == ToDouble(right);
    return left == right;  // same type and value; a text never equals a number
}

std::partial_ordering ExpressionParser::Compare(const ContextValue& left, const ContextValue& right) {
    const bool leftEmpty = std::holds_alternative<std::monostate>(left);
    const bool rightEmpty = std::holds_alternative<std::monostate>(right);
    if (leftEmpty || rightEmpty) {
        if (leftEmpty && rightEmpty) return std::partial_ordering::equivalent;
        return leftEmpty ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    if (IsNumeric(left) && IsNumeric(right)) return ToDouble(left) <=> ToDouble(right);
    if (left.index() == right.index()) {
        if (const auto* l = std::get_if<bool>(&left)) return *l <=> std::get<bool>(right);
        return std::get<std::string>(left) <=> std::get<std::string>(right);
    }
    return TextOf(left) <=> TextOf(right);
}

std::string ExpressionParser::TextOf(const ContextValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, float>) {
                return FloatingText(v, 7);
            } else if constexpr (std::is_same_v<T, double>) {
                return FloatingText(v, 15);
            } else {
                char buffer[24];
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
                return std::string(buffer, result.ptr);
            }
        },
        value);
}
