#pragma once

#include "route_estimate.h"
#include "wide_real.h"

#include <QString>

// A number of routes as a person reads it in Czech: whole below a million,
// else two figures with a decimal comma and a power of ten,
// "3,2 × 10⁸³".
QString ApproximateCount(const WideReal &routes);

// Numbers as Czech writes them: a decimal comma, thin groups of thousands.
QString CzechNumber(double value, int decimals);
// "350 MB", "1,2 GB", "20 GB": binary units, a decimal only below 10 GB.
QString MemoryText(double bytes);

// The note on an estimate: how many repetitions made it and its 95 %
// interval, when it has one; and what the exact count was guessed to need,
// when that is known (`exactNeed` bytes, +infinity past any machine).
QString EstimateNote(const RouteEstimate &estimate, double exactNeed = 0);
