#include "app/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ardyn {

QString shortestDecimal(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return QString::number(value, 'g', 17);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

namespace {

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
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    // Parse the magnitude wider than T, then apply the sign and range check.
    std::uint64_t magnitude = 0;
    const auto res = std::from_chars(first, last, magnitude, base);
    if (res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    if constexpr (std::is_signed_v<T>) {
        const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if (negative) {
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

std::optional<std::int32_t> parseDecimalInt32(const QString& text) {
    return parseInteger<std::int32_t>(text, 10);
}

std::optional<std::int64_t> parseDecimalInt64(const QString& text) {
    return parseInteger<std::int64_t>(text, 10);
}

std::optional<std::uint64_t> parseHex64(const QString& text) {
    if (text.size() > 16)
        return std::nullopt;
    return parseInteger<std::uint64_t>(text, 16);
}

std::optional<double> parseDecimalDouble(const QString& text) {
    const QString trimmed = text.trimmed();
    const QByteArray latin = trimmed.toLatin1();
    if (latin.isEmpty() || trimmed.size() != latin.size())
        return std::nullopt;
    // Accept only the plain decimal grammar; from_chars would also take
    // "inf", "nan" and hexadecimal floats.
    int i = 0;
    const int n = latin.size();
    const auto isDigit = [&](int k) { return k < n && latin[k] >= '0' && latin[k] <= '9'; };
    if (latin[i] == '+' || latin[i] == '-')
        ++i;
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
    if (*first == '+')
        ++first;
    double value = 0;
    const auto res = std::from_chars(first, latin.constData() + n, value);
    if (res.ec != std::errc() || res.ptr != latin.constData() + n || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace ardyn
