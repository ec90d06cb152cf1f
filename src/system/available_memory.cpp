#include "system/available_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// What `whole` leaves after `taken`; none when taken is more.
std::size_t Left(std::size_t whole, std::size_t taken)
{
    return whole > taken ? whole - taken : 0;
}

// The smaller of `least` so far and `room`; `room` when there is none yet.
void KeepLeast(std::optional<std::size_t> &least, std::size_t room)
{
    least = least ? std::min(*least, room) : room;
}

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
MemAvailableReader &InjectedMemAvailable()
{
    static MemAvailableReader reader;
    return reader;
}

bool ReadMemAvailable(std::size_t &bytes)
{
    if (const MemAvailableReader &injected = InjectedMemAvailable()) {
        const std::optional<std::size_t> figure = injected();
        bytes = figure.value_or(0);
        return figure.has_value();
    }
    return ReadKibibytes("/proc/meminfo", "MemAvailable:", bytes);
}

// Room that the address-space limit must leave for what no budget counts:
// the stacks of Qt's threads, painting, the libraries' own growth. A share of
// the limit, so that a small one still leaves a small map its room; at least
// what the dialog's thread and a repaint take, at most what the largest needs.
std::size_t AddressSpaceReserve(std::size_t limit)
{
    return std::clamp(limit / 8, std::size_t{32} << 20, std::size_t{256} << 20);
}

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
    bytes = Left(allowed, mapped + AddressSpaceReserve(allowed));
    return true;
}

// A number on the first line of a control group's file; nothing for "max"
// or a missing file.
std::optional<std::size_t> ReadGroupFigure(const std::string &path)
{
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.empty() || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
}

// The smallest room left under `limitFile` less `usageFile`, in `group` and
// in every group above it within `hierarchy`.
std::optional<std::size_t> RoomUpTheTree(const std::string &hierarchy, std::string group,
                                         const char *limitFile, const char *usageFile)
{
    std::optional<std::size_t> least;
    for (;;) {
        const std::string folder = hierarchy + group;
        const std::optional<std::size_t> limit = ReadGroupFigure(folder + "/" + limitFile);
        const std::optional<std::size_t> usage = ReadGroupFigure(folder + "/" + usageFile);
        if (limit && usage)
            KeepLeast(least, Left(*limit, *usage));
        if (group.empty() || group == "/")
            return least;
        group.erase(group.find_last_of('/'));
    }
}

// Whether a comma-separated list of controllers has the memory controller.
bool NamesMemory(std::string_view controllers)
{
    for (std::size_t at = 0; at <= controllers.size();) {
        const std::size_t comma = std::min(controllers.find(',', at), controllers.size());
        if (controllers.substr(at, comma - at) == "memory")
            return true;
        at = comma + 1;
    }
    return false;
}

// Room that a control group's limit must leave for what no budget counts.
constexpr std::size_t ControlGroupReserve = std::size_t{128} << 20;

std::size_t BudgetCeiling = static_cast<std::size_t>(-1);

} // namespace

std::optional<std::size_t> ControlGroupMemoryLeft(const std::string &membership,
                                                  const std::string &mountRoot)
{
    // Lines "id:controllers:path"; v2's has id 0 and no controllers.
    std::ifstream file(membership);
    std::optional<std::size_t> least;
    auto take = [&least](std::optional<std::size_t> room) {
        if (room)
            KeepLeast(least, *room);
    };
    for (std::string line; std::getline(file, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == line.npos ? line.npos : line.find(':', first + 1);
        if (second == line.npos)
            continue;
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (std::string_view(line).substr(0, first) == "0" && controllers.empty())
            take(RoomUpTheTree(mountRoot, group, "memory.max", "memory.current"));
        else if (NamesMemory(controllers))
            take(RoomUpTheTree(mountRoot + "/memory", group, "memory.limit_in_bytes",
                               "memory.usage_in_bytes"));
    }
    return least;
}

void SetMemAvailableReader(MemAvailableReader reader)
{
    InjectedMemAvailable() = std::move(reader);
}

void SetMemoryBudgetCeiling(std::size_t bytes)
{
    BudgetCeiling = bytes;
}

std::size_t MemoryBudgetBytes(std::size_t held)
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
    std::size_t budget = Left(available, reserve);
    // Past the address-space limit an allocation fails, and a thread that
    // Qt starts fails with it: the budget keeps within what it leaves.
    std::size_t addressSpaceLeft = 0;
    if (AddressSpaceLeft(addressSpaceLeft))
        budget = std::min(budget, addressSpaceLeft);
    // Past the group's limit the kernel reclaims, then kills the process.
    if (const std::optional<std::size_t> groupLeft =
            ControlGroupMemoryLeft("/proc/self/cgroup", "/sys/fs/cgroup"))
        budget = std::min(budget, Left(*groupLeft, ControlGroupReserve));
    return std::min(budget, Left(BudgetCeiling, held));
}
