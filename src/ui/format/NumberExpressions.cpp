#include "ui/format/NumberExpressions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

namespace pivora {

namespace {

// A recursive-descent reader over the grammar
//   sum     := product (('+' | '-') product)*
//   product := unary (('*' | '/' | '%') unary)*
//   unary   := ('+' | '-') unary | power
//   power   := atom ('**' unary)?
//   atom    := number | name | name '(' sum ')' | 'Math.' name ... | '(' sum ')'
class Reader {
public:
    Reader(std::string_view text, const ExpressionConstants& constants) : m_text(text), m_constants(constants) {}

    std::optional<double> readAll() {
        auto value = sum();
        skipSpace();
        if (!value || m_pos != m_text.size()) return std::nullopt;
        return value;
    }

private:
    void skipSpace() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }
    bool take(char c) {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool peekIs(std::string_view what) {
        skipSpace();
        return m_text.substr(m_pos, what.size()) == what;
    }

    std::optional<double> sum() {
        auto left = product();
        while (left) {
            if (take('+')) {
                auto right = product();
                if (!right) return std::nullopt;
                *left += *right;
            } else if (take('-')) {
                auto right = product();
                if (!right) return std::nullopt;
                *left -= *right;
            } else {
                break;
            }
        }
        return left;
    }

    std::optional<double> product() {
        auto left = unary();
        while (left) {
            if (peekIs("**")) break;
            if (take('*')) {
                auto right = unary();
                if (!right) return std::nullopt;
                *left *= *right;
            } else if (take('/')) {
                auto right = unary();
                if (!right) return std::nullopt;
                *left /= *right;
            } else if (take('%')) {
                auto right = unary();
                if (!right) return std::nullopt;
                *left = std::fmod(*left, *right);
            } else {
                break;
            }
        }
        return left;
    }

    std::optional<double> unary() {
        if (++m_depth > 200) return std::nullopt;  // keeps hostile nesting from exhausting the stack
        std::optional<double> result;
        if (take('-')) {
            result = unary();
            if (result) *result = -*result;
        } else if (take('+')) {
            result = unary();
        } else {
            result = power();
        }
        --m_depth;
        return result;
    }

    std::optional<double> power() {
        auto base = atom();
        if (base && peekIs("**")) {
            m_pos += 2;
            auto exponent = unary();
            if (!exponent) return std::nullopt;
            return std::pow(*base, *exponent);
        }
        return base;
    }

    std::optional<double> atom() {
        skipSpace();
        if (m_pos >= m_text.size()) return std::nullopt;
        const char c = m_text[m_pos];
        if (c == '(') {
            ++m_pos;
            auto inner = sum();
            if (!inner || !take(')')) return std::nullopt;
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return named();
        return std::nullopt;
    }

    std::optional<double> number() {
        const size_t start = m_pos;
        while (m_pos < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.'))
            ++m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            size_t probe = m_pos + 1;
            if (probe < m_text.size() && (m_text[probe] == '+' || m_text[probe] == '-')) ++probe;
            if (probe < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[probe]))) {
                m_pos = probe;
                while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
            }
        }
        // from_chars reads "." as the point whatever the process locale says.
        const std::string_view piece = m_text.substr(start, m_pos - start);
        double value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        return value;
    }

    std::optional<double> named() {
        const size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_' || m_text[m_pos] == '.'))
            ++m_pos;
        std::string name(m_text.substr(start, m_pos - start));
        if (name.rfind("Math.", 0) == 0) name = name.substr(5);
        static const std::map<std::string, double (*)(double), std::less<>> functions{
            {"cos", [](double v) { return std::cos(v); }},  {"sin", [](double v) { return std::sin(v); }},
            {"tan", [](double v) { return std::tan(v); }},  {"abs", [](double v) { return std::fabs(v); }},
            {"sqrt", [](double v) { return std::sqrt(v); }}, {"round", [](double v) { return std::round(v); }},
            {"floor", [](double v) { return std::floor(v); }}, {"ceil", [](double v) { return std::ceil(v); }}};
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '(') {
            // A context may rename a function ("const cos = Math.cos;"): the constant holds no value,
            // so the call goes by the function's own name.
            auto function = functions.find(name);
            if (function == functions.end()) return std::nullopt;
            ++m_pos;
            auto argument = sum();
            if (!argument || !take(')')) return std::nullopt;
            return function->second(*argument);
        }
        if (name == "PI") return M_PI;
        if (auto it = m_constants.find(name); it != m_constants.end()) return it->second;
        return std::nullopt;
    }

    std::string_view m_text;
    const ExpressionConstants& m_constants;
    size_t m_pos = 0;
    int m_depth = 0;
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> evaluateNumberExpression(std::string_view text, const ExpressionConstants& constants) {
    text = trimmed(text);
    if (text.empty() || text.size() > 4096) return std::nullopt;
    auto value = Reader(text, constants).readAll();
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

ExpressionConstants expressionConstants(std::string_view context) {
    ExpressionConstants constants;
    size_t start = 0;
    while (start < context.size()) {
        size_t end = context.find(';', start);
        if (end == std::string_view::npos) end = context.size();
        std::string_view statement = trimmed(context.substr(start, end - start));
        start = end + 1;
        if (statement.rfind("const ", 0) != 0) continue;
        statement.remove_prefix(6);
        const size_t equals = statement.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string name(trimmed(statement.substr(0, equals)));
        if (auto value = evaluateNumberExpression(statement.substr(equals + 1), constants))
            constants[name] = *value;
    }
    return constants;
}

}  // namespace pivora
