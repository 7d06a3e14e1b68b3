#include "util/MultiStyleTimestampFormatStyle.h"

#include <cmath>
#include <cstdlib>

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include "platform/foundation/Codable.h"

namespace pivora {

namespace {

QLocale plainNumberLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// The standard reading of a double from a captured group: ASCII decimal digits only, so a group
// that holds digits of another script does not convert and its form counts as unmatched.
std::optional<double> readDouble(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    return std::strtod(text.toLatin1().constData(), nullptr);
}

const QRegularExpression& unitPattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((?<minutes>\d+)m(?:\s?)(?<seconds>\d+)s)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& colonPattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((?<minutes>\d+):(?<seconds>\d+))")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& hoursPattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((?<hours>\d+):(?<minutes>\d+):(?<seconds>\d+))")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

}  // namespace

std::optional<double> MultiStyleTimestampParseStrategy::parse(std::string_view utf8) const {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));

    for (const QRegularExpression* pattern : {&unitPattern(), &colonPattern()}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (!match.hasMatch()) continue;
        const auto minutes = readDouble(match.captured(u"minutes"));
        const auto seconds = readDouble(match.captured(u"seconds"));
        if (minutes && seconds) return *minutes * 60 + *seconds;
    }
    if (const QRegularExpressionMatch match = hoursPattern().match(text); match.hasMatch()) {
        const auto hours = readDouble(match.captured(u"hours"));
        const auto minutes = readDouble(match.captured(u"minutes"));
        const auto seconds = readDouble(match.captured(u"seconds"));
        if (hours && minutes && seconds) return *minutes * 60 + *hours * 60 * 60 + *seconds;
    }

    // A plain number as the locale writes it: no grouping, no exponent, nothing around it.
    if (text.isEmpty() || text.trimmed() != text) return std::nullopt;
    if (text.contains(u'e', Qt::CaseInsensitive)) return std::nullopt;
    bool ok = false;
    const double value = plainNumberLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

void MultiStyleTimestampParseStrategy::encode(Encoder& encoder) const {
    encoder.keyed().encode("baseFractionDigits", baseFractionDigits);
}

MultiStyleTimestampParseStrategy MultiStyleTimestampParseStrategy::decode(const Decoder& decoder) {
    return MultiStyleTimestampParseStrategy{decoder.keyed().decode<int>("baseFractionDigits")};
}

std::string MultiStyleTimestampFormatStyle::format(std::optional<double> seconds) const {
    if (!seconds) return {};
    double value = *seconds;
    // Ties go to the even hundredth, as the platform's number formatting does (0.125 shows 0.12).
    if (std::isfinite(value) && std::fabs(value) < 1e15) value = std::nearbyint(value * 100) / 100;
    return plainNumberLocale().toString(value, 'f', 2).toStdString();
}

void MultiStyleTimestampFormatStyle::encode(Encoder& encoder) const { encoder.keyed(); }

MultiStyleTimestampFormatStyle MultiStyleTimestampFormatStyle::decode(const Decoder& decoder) {
    decoder.keyed();
    return {};
}

}  // namespace pivora
