#pragma once

// What this process holds in memory, as the system counts it.

#include <cstddef>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// The resident memory now.
inline std::size_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The most resident memory since the last ResetPeakResident(), or since the
// start where the kernel cannot reset it.
inline std::size_t PeakResidentBytes()
{
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "VmHWM: %llu kB", &kib) == 1;
        std::fclose(status);
        if (found)
            return static_cast<std::size_t>(kib) * 1024;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// Starts a new peak at the memory resident now, so that each piece of work
// can be measured on its own.
inline void ResetPeakResident()
{
    if (std::FILE *clear = std::fopen("/proc/self/clear_refs", "we")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}
