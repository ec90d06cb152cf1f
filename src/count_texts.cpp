/*
 * Turns route counts, byte sizes and estimates into the Czech texts shown to the user. Estimates
 * arrive as WideReal and exact counts as RouteCount; LongCountText converts the latter, so both
 * get their short form from ApproximateCount. EstimateNote joins that form with MemoryText, which
 * formats through CzechNumber. The functions keep no state and can be called in any order.
 */
#include "count_texts.h"

#include "texts.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

QString Superscript(long long exponent)
{
    // Indexed by digit value; each superscript is a single UTF-16 unit, so one index gives one
    // whole character.
    static const char16_t Digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString text;
    for (const QChar c : QString::number(exponent))
        text += c == QLatin1Char('-') ? QChar(u'⁻') : QChar(Digits[c.unicode() - u'0']);
    return text;
}

} // namespace

QString ApproximateCount(const WideReal &routes, int figures)
{
    if (routes < WideReal(1e6))
        return QString::fromStdString(routes.rounded().get_str());
    const int decimals = std::max(0, figures - 1);
    const double scale = std::pow(10.0, decimals);
    // Works on the logarithm because a count may lie far beyond a double's range: a log10 of
    // 83.505 splits into exponent 83 and mantissa 10^0.505, about 3.2.
    const double log10 = routes.log2() * std::log10(2.0);
    auto exponent = static_cast<long long>(std::floor(log10));
    double mantissa = std::pow(10.0, log10 - static_cast<double>(exponent));
    mantissa = std::round(mantissa * scale) / scale;
    // Rounding can lift the mantissa to 10: with two figures 9.96 becomes 10.0, which must read
    // 1,0 with the exponent one higher.
    if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
    }
    return QString::number(mantissa, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" × 10") + Superscript(exponent);
}

QString CzechCounted(long long count, const char *one, const char *few, const char *many)
{
    return QString::fromUtf8(count == 1 ? one : count >= 2 && count <= 4 ? few : many);
}

QString LongCountText(const RouteCount &routes, int lineDigits)
{
    const QString digits = QString::fromStdString(routes.get_str());
    if (routes < 1000000)
        return digits;
    const auto size = static_cast<long long>(digits.size());
    QString text =
        QStringLiteral("≈ ") +
        QString::fromUtf8(Texts::CountDigits)
            .arg(ApproximateCount(WideReal::Of(routes), 3),
                 QString::number(size) + u' ' + CzechCounted(size, "číslice", "číslice", "číslic"));
    // Cut from the front, so only the last line may be shorter.
    for (qsizetype from = 0; from < digits.size(); from += lineDigits)
        text += u'\n' + digits.mid(from, lineDigits);
    return text;
}

QString CzechNumber(double value, int decimals)
{
    return QLocale(QLocale::Czech, QLocale::Czechia).toString(value, 'f', decimals);
}

QString MemoryText(double bytes)
{
    constexpr double MiB = 1024.0 * 1024.0;
    constexpr double GiB = 1024.0 * MiB;
    if (bytes < GiB)
        return CzechNumber(std::round(bytes / MiB), 0) + QString::fromUtf8(Texts::MegaBytes);
    const double gigabytes = bytes / GiB;
    return CzechNumber(gigabytes, gigabytes < 10 ? 1 : 0) + QString::fromUtf8(Texts::GigaBytes);
}

// An `exactNeed` of 0 adds nothing; infinity takes the first branch and so never reaches
// MemoryText.
QString EstimateNote(const RouteEstimate &estimate, double exactNeed)
{
    QString note = estimate.repetitions < 2
                       ? QString::fromUtf8(Texts::EstimateNoInterval)
                       : QString::fromUtf8(Texts::EstimateInterval)
                             .arg(estimate.repetitions)
                             .arg(ApproximateCount(estimate.low), ApproximateCount(estimate.high));
    // Past a million terabytes no machine would do.
    if (exactNeed > 1e18)
        note += QStringLiteral(". ") + QString::fromUtf8(Texts::ExactNeedsTooMuch);
    else if (exactNeed > 0)
        note +=
            QStringLiteral(". ") + QString::fromUtf8(Texts::ExactNeeds).arg(MemoryText(exactNeed));
    return note;
}
