// Arithmetic in the sidebar's number fields: a field accepts "10+5", "-(2*3)/4" or, when its owner
// gives it a context, names such as "W2 + ww" and calls of cos, sin, tan and abs. A context is the
// text of constant definitions ("const W = 1.5;\nconst W2 = W * 2;"), each evaluated in order by
// the same evaluator, so that a later constant may use an earlier one.
//
// Plain values, no widgets; safe on any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pivora {

using ExpressionConstants = std::map<std::string, double, std::less<>>;

// The value of an expression, or nothing when the text is no well-formed expression, names an
// unknown constant or gives a value that is not finite. Numbers use "." as decimal point.
std::optional<double> evaluateNumberExpression(std::string_view text, const ExpressionConstants& constants = {});

// The constants a context text defines; a statement that cannot be read is skipped.
ExpressionConstants expressionConstants(std::string_view context);

}  // namespace pivora
