#include "platform/available_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The figure after `key` on its line of a /proc file that counts in kB.
bool ReadKibibytes(const char *path, const char *key, std::size_t &bytes)
{
    std::FILE *file = std::fopen(path, "re");
    if (file == nullptr) {
        return false;
    }
    const std::size_t keyLength = std::strlen(key);
    bool found = false;
    char line[256];
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, keyLength) == 0) {
            char *end = nullptr;
            const unsigned long long kib = std::strtoull(line + keyLength, &end, 10);
            found = end != line + keyLength;
            bytes = static_cast<std::size_t>(kib) * 1024;
        }
    }
    std::fclose(file);
    return found;
}

// MemAvailable counts free memory plus caches the kernel can drop, which is
// what a program can take before the system starts to swap.
bool ReadMemAvailable(std::size_t &bytes)
{
    return ReadKibibytes("/proc/meminfo", "MemAvailable:", bytes);
}

// Room that the address-space limit must leave for what no budget counts:
// the stacks of Qt's threads, painting, the libraries' own growth.
constexpr std::size_t AddressSpaceReserve = std::size_t{256} << 20;

// The address space the process has mapped now.
bool ReadMappedBytes(std::size_t &bytes)
{
    return ReadKibibytes("/proc/self/status", "VmSize:", bytes);
}

// What RLIMIT_AS still leaves, less the reserve; false when there is no limit.
bool AddressSpaceLeft(std::size_t &bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    std::size_t mapped = 0;
    if (!ReadMappedBytes(mapped))
        return false;
    const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
    bytes = allowed > mapped + AddressSpaceReserve ? allowed - mapped - AddressSpaceReserve : 0;
    return true;
}

} // namespace

std::size_t MemoryBudgetBytes()
{
    std::size_t available = 0;
    if (!ReadMemAvailable(available)) {
        // Free pages only: smaller than MemAvailable, so on the safe side.
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) {
            available = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
        }
    }
    const std::size_t reserve = std::max<std::size_t>(std::size_t{256} << 20, available / 8);
    std::size_t budget = available > reserve ? available - reserve : 0;
    // Past the address-space limit an allocation fails, and a thread that
    // Qt starts fails with it: the budget keeps within what it leaves.
    std::size_t addressSpaceLeft = 0;
    if (AddressSpaceLeft(addressSpaceLeft))
        budget = std::min(budget, addressSpaceLeft);
    return budget;
}
