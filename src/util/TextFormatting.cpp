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

}  // namespace pivora
