#pragma once

#include "route_count.h"
#include "route_estimate.h"
#include "wide_real.h"

#include <QString>

// A number of routes as a person reads it in Czech: whole below a million,
// else `figures` figures with a decimal comma and a power of ten,
// "3,2 × 10⁸³".
QString ApproximateCount(const WideReal &routes, int figures = 2);

// The Czech word for `count` things: `one` for 1, `few` for 2 to 4, `many`
// for the rest ("1 krok", "3 kroky", "5 kroků").
QString CzechCounted(long long count, const char *one, const char *few, const char *many);

// An exact count as a tooltip shows it: from a million on, a first line a
// person reads ("≈ 2,05 × 10²⁸³ (284 číslic)"), then its digits in lines of
// at most `lineDigits`; below, the digits alone.
QString LongCountText(const RouteCount &routes, int lineDigits = 80);

// Numbers as Czech writes them: a decimal comma, thin groups of thousands.
QString CzechNumber(double value, int decimals);
// "350 MB", "1,2 GB", "20 GB": binary units, a decimal only below 10 GB.
QString MemoryText(double bytes);

// The note on an estimate: how many repetitions made it and its 95 %
// interval, when it has one; and what the exact count was guessed to need,
// when that is known (`exactNeed` bytes, +infinity past any machine).
QString EstimateNote(const RouteEstimate &estimate, double exactNeed = 0);
