#include "count_texts.h"

#include "texts.h"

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

QString EstimateNote(const RouteEstimate &estimate)
{
    if (estimate.repetitions < 2)
        return QString::fromUtf8(Texts::EstimateNoInterval);
    return QString::fromUtf8(Texts::EstimateInterval)
        .arg(estimate.repetitions)
        .arg(ApproximateCount(estimate.low), ApproximateCount(estimate.high));
}
