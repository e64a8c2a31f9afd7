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

// A whole text as a decimal integer: optional sign, then digits, nothing
// else (no blanks). std::nullopt when it is not one or does not fit.
std::optional<std::int32_t> parseDecimalInt32(const QString& text);
std::optional<std::int64_t> parseDecimalInt64(const QString& text);

// A whole text as hexadecimal digits (either case, 1 to 16 digits, no prefix).
std::optional<std::uint64_t> parseHex64(const QString& text);

// A whole text as a finite decimal number with "." as separator: optional
// sign, digits with an optional fraction, optional exponent (e/E). Blanks
// around it are allowed.
std::optional<double> parseDecimalDouble(const QString& text);

} // namespace ardyn
