#pragma once

#include <cstddef>

// What threads that write beside one another keep apart: a cache line each,
// or the cores would keep taking the line from one another.
inline constexpr std::size_t CacheLine = 64;
