#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Memory that the program may still take without pushing the machine into
// swapping or the kernel's out-of-memory killer: the smallest of what the
// system reports as available now less a reserve for the rest of the system,
// what the process's address-space limit still leaves, and what its control
// group's memory limit still leaves, each less a reserve for what no budget
// counts.
//
// `held`: memory the caller already holds for the same work. The machine's
// figures count it as used already; a ceiling covers it too.
std::size_t MemoryBudgetBytes(std::size_t held = 0);

// Where the system's available memory comes from: /proc/meminfo, or a
// test's own reader, so that a test can have the machine run short while a
// search runs without filling it. An empty reader restores the system's.
using MemAvailableReader = std::function<std::optional<std::size_t>()>;
void SetMemAvailableReader(MemAvailableReader reader);

// A ceiling on the budget that the program sets itself, for the whole of one
// piece of work: a test's small budget, or a user's choice. None at start;
// SIZE_MAX lifts it again.
void SetMemoryBudgetCeiling(std::size_t bytes);

// What the memory limits of the process's control group and of the groups
// above it still leave: the smallest of limit less usage (cgroup v2's
// memory.max and memory.current, or v1's memory.limit_in_bytes and
// memory.usage_in_bytes). `membership` is a file in the form of
// /proc/self/cgroup, `mountRoot` the folder the hierarchies are mounted in
// (v2 there, or v1's memory controller in its memory/ folder). Nothing when
// no limit applies.
std::optional<std::size_t> ControlGroupMemoryLeft(const std::string &membership,
                                                  const std::string &mountRoot);
