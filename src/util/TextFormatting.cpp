#include "util/TextFormatting.h"

#include <cmath>

#include <QLocale>
#include <QString>
#include <QTime>

namespace pivora {

namespace {

// Rounds to `digits` decimals with ties to even, as the platform's decimal formatting does, and
// writes the result with the locale's separators and grouping.
QString decimalText(const QLocale& locale, double value, int digits) {
    if (std::isfinite(value)) {
        const double scale = std::pow(10.0, digits);
        if (std::fabs(value * scale) < 1e15) value = std::nearbyint(value * scale) / scale;
    }
    return locale.toString(value, 'f', digits);
}

// As decimalText, with the fraction's trailing zeros (and then a bare decimal point) dropped.
QString trimmedDecimalText(const QLocale& locale, double value, int maxDigits) {
    QString number = decimalText(locale, value, maxDigits);
    if (maxDigits > 0) {
        const QString point = locale.decimalPoint();
        const qsizetype pointAt = number.lastIndexOf(point);
        if (pointAt >= 0) {
            while (number.endsWith(u'0')) number.chop(1);
            if (number.size() == pointAt + point.size()) number.chop(point.size());
        }
    }
    return number;
}

}  // namespace

std::string decimalText(double value) {
    if (!std::isfinite(value)) return "-";
    const QString text = trimmedDecimalText(QLocale(), value, 2);
    return text.isEmpty() ? "-" : text.toStdString();
}

std::string formatByteCount(double byteCount) {
    if (!(byteCount > 0)) return "0 bytes";
    if (byteCount == 1) return "1 byte";
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    int k = static_cast<int>(std::floor(std::log(byteCount) / 6.931471805599453));
    // Counts between 0 and 1 have no smaller unit: they show as bytes.
    if (k < 0) k = 0;
    if (k > 8) k = 8;
    const int digits = k < 3 ? 0 : 2;
    const QLocale locale;
    QString number = trimmedDecimalText(locale, byteCount / std::ldexp(1.0, 10 * k), digits);
    if (number.isEmpty()) number = QStringLiteral("Unknown");
    return number.toStdString() + " " + units[k];
}

std::string formatSecondsDuration(double seconds, int fractionDigits) {
    const int digits = fractionDigits < 1 ? 0 : fractionDigits;
    return decimalText(QLocale(), seconds, digits).toStdString() + "s";
}

int currentSecondOfMinute() { return QTime::currentTime().second(); }

int fileBrowserCompare(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Compare the numbers: skip leading zeros, then the longer run is larger.
            std::size_t ai = i, bj = j;
            while (ai < a.size() && a[ai] == '0') ++ai;
            while (bj < b.size() && b[bj] == '0') ++bj;
            std::size_t ae = ai, be = bj;
            while (ae < a.size() && digit(a[ae])) ++ae;
            while (be < b.size() && digit(b[be])) ++be;
            if (ae - ai != be - bj) return ae - ai < be - bj ? -1 : 1;
            if (const int order = a.compare(ai, ae - ai, b, bj, be - bj); order != 0) return order < 0 ? -1 : 1;
            i = ae;
            j = be;
            continue;
        }
        const char x = lower(a[i]), y = lower(b[j]);
        if (x != y) return (unsigned char)x < (unsigned char)y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace pivora
