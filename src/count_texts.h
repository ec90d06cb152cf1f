#pragma once

#include "route_estimate.h"
#include "wide_real.h"

#include <QString>

// A number of routes as a person reads it in Czech: whole below a million,
// else two figures with a decimal comma and a power of ten,
// "3,2 × 10⁸³".
QString ApproximateCount(const WideReal &routes);

// The note on an estimate: how many repetitions made it and its 95 %
// interval, when it has one.
QString EstimateNote(const RouteEstimate &estimate);
