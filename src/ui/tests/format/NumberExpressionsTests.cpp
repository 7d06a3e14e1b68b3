// Arithmetic typed into number fields, with and without the names a field's owner defines.
#include "ui/format/NumberExpressions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pivora {
namespace {

TEST(NumberExpressions, ReadsArithmeticWithPrecedenceAndParentheses) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"10+5", 15},       {" 10 + 5 ", 15},    {"2+3*4", 14},      {"(2+3)*4", 20},     {"-(2*3)/4", -1.5},
        {"--2", 2},         {"7 % 4", 3},        {"2**3", 8},        {"1.5e2", 150},      {".5", 0.5},
        {"42", 42},         {"1/0", std::nullopt}, {"", std::nullopt}, {"10+", std::nullopt}, {"(1", std::nullopt},
        {"1.2.3", std::nullopt}, {"abc", std::nullopt}, {"10 5", std::nullopt}, {"cos(0)", 1}, {"Math.abs(-3)", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = evaluateNumberExpression(c.text);
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.expected);
        }
    }
}

TEST(NumberExpressions, ContextConstantsBuildOnEachOther) {
    const auto constants = expressionConstants(
        "const cos = Math.cos;\nconst W = 2.0;\nconst w = 3.0;const W2 = W * 2;const ww = w * 0.5;const f = 360;"
        "const q = 360*0.25;");
    EXPECT_DOUBLE_EQ(constants.at("W2"), 4);
    EXPECT_DOUBLE_EQ(constants.at("ww"), 1.5);
    EXPECT_FALSE(constants.count("cos"));  // a renamed function holds no number
    EXPECT_DOUBLE_EQ(*evaluateNumberExpression("W2 + ww", constants), 5.5);
    EXPECT_DOUBLE_EQ(*evaluateNumberExpression("q - f", constants), -270);
    EXPECT_DOUBLE_EQ(*evaluateNumberExpression("cos(0) * W", constants), 2);
    EXPECT_FALSE(evaluateNumberExpression("H", constants));
}

TEST(NumberExpressions, DeepNestingIsRefusedNotCrashed) {
    EXPECT_FALSE(evaluateNumberExpression(std::string(100000, '-') + "1"));
    EXPECT_FALSE(evaluateNumberExpression(std::string(3000, '(') + "1" + std::string(3000, ')')));
}

}  // namespace
}  // namespace pivora
