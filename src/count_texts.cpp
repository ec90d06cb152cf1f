#include "count_texts.h"

#include "texts.h"

#include <QLocale>
#include <cmath>

namespace {

QString Superscript(long long exponent)
{
    static const char16_t Digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString text;
    for (const QChar c : QString::number(exponent))
        text += c == QLatin1Char('-') ? QChar(u'⁻') : QChar(Digits[c.unicode() - u'0']);
    return text;
}

} // namespace

QString ApproximateCount(const WideReal &routes)
{
    if (routes < WideReal(1e6))
        return QString::fromStdString(routes.rounded().get_str());
    const double log10 = routes.log2() * std::log10(2.0);
    auto exponent = static_cast<long long>(std::floor(log10));
    double mantissa = std::pow(10.0, log10 - static_cast<double>(exponent));
    mantissa = std::round(mantissa * 10) / 10;
    if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
    }
    return QString::number(mantissa, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" × 10") + Superscript(exponent);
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
