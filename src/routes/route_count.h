#pragma once

#include <functional>
#include <gmpxx.h>

// A number of routes: exact at any size.
using RouteCount = mpz_class;

// Told now and then, during a long search, how many routes it has counted so
// far; the window gets its turn there.
using RouteProgress = std::function<void(const RouteCount &routesSoFar)>;
