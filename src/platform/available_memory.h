#pragma once

#include <cstddef>

// Memory that the program may still take without pushing the machine into
// swapping or the kernel's out-of-memory killer: what the system reports as
// available now, less a reserve for the rest of the system, and no more than
// the process's address-space limit still leaves, less a reserve for what
// no budget counts.
std::size_t MemoryBudgetBytes();
