#pragma once

// Conversions between numbers and text that do not depend on the system
// locale: the decimal separator is always ".".

#include <QString>

#include <cstdint>
#include <optional>

namespace ardyn {

// Shortest decimal text that reads back as the same double, without an
// exponent: 2150, 4.4, 0.00001, -7.6. Non-finite values give "NAN", "INF", "-INF".
QString shortestDecimal(double value);

// The operator's "general" number format: at most `precision` significant
// digits, trailing zeros dropped; fixed notation while the integer part has
// at most `precision` digits and the value is not below 0.00001, otherwise
// scientific ("1.5E20", "1E-7") with at least `exponentDigits` exponent digits.
QString formatGeneral(double value, int precision = 15, int exponentDigits = 0);

// Exponent format with `precision` significant digits and at least
// `exponentDigits` exponent digits, the exponent always signed: 1.23E-05.
QString formatExponent(double value, int precision, int exponentDigits);

// Fixed format with `decimals` digits after the point: 12.5 -> "12.5" (1).
QString formatFixed(double value, int decimals);

// A whole text as a decimal integer: optional sign, then digits, nothing
// else (no blanks). std::nullopt when it is not one or does not fit.
std::optional<std::int32_t> parseDecimalInt32(const QString& text);
std::optional<std::int64_t> parseDecimalInt64(const QString& text);

// A whole text as hexadecimal digits (either case, 1 to 16 digits, no prefix).
std::optional<std::uint64_t> parseHex64(const QString& text);

// A 32-bit word as the windows show it: 8 upper-case hexadecimal digits.
QString hexWordText(std::uint32_t value);

// A whole text as a finite decimal number with "." as separator: optional
// sign, digits with an optional fraction, optional exponent (e/E). Blanks
// around it are allowed.
std::optional<double> parseDecimalDouble(const QString& text);

} // namespace ardyn
