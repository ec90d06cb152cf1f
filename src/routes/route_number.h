#pragma once

#include <gmpxx.h>

// A number of routes: exact at any size.
using RouteCount = mpz_class;
