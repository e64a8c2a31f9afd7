/*
 * Turns numbers into text and back with std::to_chars and std::from_chars, which ignore the
 * locale. The general and exponent formats share roundedDigits, then lay out its digits and
 * exponent each in their own way. The integer parsers wrap one template that checks sign, range
 * and full consumption, while parseDecimalDouble checks the grammar by hand before it converts. No
 * state is kept between calls; parsers report failure as std::nullopt.
 */
#include "app/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace ardyn {

QString shortestDecimal(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // The longest fixed texts fit: 5E-324 needs 323 zeros after the point before its digit.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return QString::number(value, 'g', 17);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    // to_chars keeps the sign of a negative zero.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

namespace {

// Significant digits and decimal exponent of |value| rounded to `precision`
// digits: value ~ 0.d1d2d3... x 10^exponent (digits without trailing zeros).
struct Digits {
    std::string digits;
    int exponent = 0; // position of the decimal point after the first digit count
};

// Prints in scientific form and takes the text apart: 1234.5 at precision 3 prints as 1.23e+03 and
// gives digits "123", exponent 4. The magnitude must be finite; callers clamp precision to 1..17,
// which also keeps the text within buf.
Digits roundedDigits(double magnitude, int precision) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, precision - 1);
    const std::string text(buf, res.ptr);
    const auto e = text.find('e');
    Digits d;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            d.digits.push_back(text[i]);
    }
    // One more than the printed exponent, because the digits are read as 0.d1d2... and not as
    // d1.d2...
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// minDigits counts digits without the sign and never cuts: -5 with 2 gives "-05", 123 stays "123".
QString exponentText(int exponent, int minDigits, bool alwaysSign) {
    QString text = QString::number(std::abs(exponent)).rightJustified(minDigits, QLatin1Char('0'));
    if (exponent < 0)
        return QStringLiteral("-") + text;
    return alwaysSign ? QStringLiteral("+") + text : text;
}

QString nonFinite(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

template <typename T> std::optional<T> parseInteger(const QString& text, int base) {
    const QByteArray latin = text.toLatin1();
    const char* first = latin.constData();
    const char* last = first + latin.size();
    if (first == last || text.size() != latin.size())
        return std::nullopt;
    bool negative = false;
    if (base == 10 && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // Refuses a lone sign, a doubled one such as "--5" and, since only base 10 strips a sign, any
    // sign before hexadecimal digits.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    // Parse the magnitude wider than T, then apply the sign and range check.
    std::uint64_t magnitude = 0;
    const auto res = std::from_chars(first, last, magnitude, base);
    // Stopping short of the end means a foreign character: "12a" is refused, not read as 12. A
    // magnitude beyond 64 bits sets ec.
    if (res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    if constexpr (std::is_signed_v<T>) {
        const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if (negative) {
            // The negative side reaches one further. For 32 bits limit is 2147483647, so
            // "-2147483648" passes and is returned as min() directly, because its magnitude does
            // not fit T before negation.
            if (magnitude > limit + 1)
                return std::nullopt;
            if (magnitude == limit + 1)
                return std::numeric_limits<T>::min();
            return static_cast<T>(-static_cast<T>(magnitude));
        }
        if (magnitude > limit)
            return std::nullopt;
        return static_cast<T>(magnitude);
    } else {
        if (negative || magnitude > std::numeric_limits<T>::max())
            return std::nullopt;
        return static_cast<T>(magnitude);
    }
}

} // namespace

QString formatGeneral(double value, int precision, int exponentDigits) {
    if (!std::isfinite(value))
        return nonFinite(value);
    precision = std::clamp(precision, 1, 17);
    // Catches negative zero too, so no "-0" appears.
    if (value == 0)
        return QStringLiteral("0");
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // Rounding comes before the choice of layout: 999.96 at precision 3 becomes digits "1",
    // exponent 4, which exceeds the precision and gives "1E3".
    const Digits d = roundedDigits(std::fabs(value), precision);
    const int n = static_cast<int>(d.digits.size());
    const QString digits = QString::fromLatin1(d.digits.data(), n);
    if (d.exponent <= precision && std::fabs(value) >= 0.00001) {
        // 0.05 has digits "5" and exponent -1, so one zero goes between the point and the digit.
        if (d.exponent <= 0)
            return sign + QStringLiteral("0.") + QString(-d.exponent, QLatin1Char('0')) + digits;
        // 1500 has digits "15" and exponent 4: two dropped zeros are put back.
        if (d.exponent >= n)
            return sign + digits + QString(d.exponent - n, QLatin1Char('0'));
        return sign + digits.left(d.exponent) + QLatin1Char('.') + digits.mid(d.exponent);
    }
    QString mantissa = digits.left(1);
    if (n > 1)
        mantissa += QLatin1Char('.') + digits.mid(1);
    return sign + mantissa + QLatin1Char('E') + exponentText(d.exponent - 1, exponentDigits, false);
}

QString formatExponent(double value, int precision, int exponentDigits) {
    if (!std::isfinite(value))
        return nonFinite(value);
    precision = std::clamp(precision, 1, 17);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // Starting from zeros restores the trailing ones roundedDigits drops: 1.5 at precision 3
    // becomes "150", then 1.50. A value of 0 keeps the zeros and exponent 1, written as E+0.
    std::string digits(static_cast<std::size_t>(precision), '0');
    int exponent = 1;
    if (value != 0) {
        const Digits d = roundedDigits(std::fabs(value), precision);
        digits.replace(0, d.digits.size(), d.digits);
        exponent = d.exponent;
    }
    const QString all = QString::fromLatin1(digits.data(), precision);
    QString mantissa = all.left(1);
    if (precision > 1)
        mantissa += QLatin1Char('.') + all.mid(1);
    return sign + mantissa + QLatin1Char('E') + exponentText(exponent - 1, exponentDigits, true);
}

QString formatFixed(double value, int decimals) {
    if (!std::isfinite(value))
        return nonFinite(value);
    // The cap bounds the text: a sign, 309 integer digits, the point and 18 decimals make 329
    // characters, within buf.
    decimals = std::clamp(decimals, 0, 18);
    // The threshold is half of the last printed place: with one decimal it is 0.05, so -0.04
    // prints as "0.0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0; // no "-0.0"
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
}

std::optional<std::int32_t> parseDecimalInt32(const QString& text) {
    return parseInteger<std::int32_t>(text, 10);
}

std::optional<std::int64_t> parseDecimalInt64(const QString& text) {
    return parseInteger<std::int64_t>(text, 10);
}

std::optional<std::uint64_t> parseHex64(const QString& text) {
    // Without this check, leading zeros would let longer texts through, since from_chars counts
    // the value and not the digits.
    if (text.size() > 16)
        return std::nullopt;
    return parseInteger<std::uint64_t>(text, 16);
}

QString hexWordText(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<double> parseDecimalDouble(const QString& text) {
    const QString trimmed = text.trimmed();
    const QByteArray latin = trimmed.toLatin1();
    // The emptiness test has to precede the scan, which reads latin[0] at once.
    if (latin.isEmpty() || trimmed.size() != latin.size())
        return std::nullopt;
    // Accept only the plain decimal grammar; from_chars would also take
    // "inf", "nan" and hexadecimal floats.
    int i = 0;
    const int n = latin.size();
    const auto isDigit = [&](int k) { return k < n && latin[k] >= '0' && latin[k] <= '9'; };
    if (latin[i] == '+' || latin[i] == '-')
        ++i;
    // A digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    if (i < n && latin[i] == '.') {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < n && (latin[i] == 'e' || latin[i] == 'E')) {
        ++i;
        if (i < n && (latin[i] == '+' || latin[i] == '-'))
            ++i;
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            ++i;
    }
    if (i != n)
        return std::nullopt;
    const char* first = latin.constData();
    // from_chars accepts a leading minus but no plus.
    if (*first == '+')
        ++first;
    double value = 0;
    const auto res = std::from_chars(first, latin.constData() + n, value);
    // "1e999" passes the grammar above but fails here as out of range.
    if (res.ec != std::errc() || res.ptr != latin.constData() + n || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace ardyn
