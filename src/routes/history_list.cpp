#include "history_list.h"

#include "memory_meter.h"

#include <utility>

void THistoryList::AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                                 const RouteProgress &keepResponsive)
{
    MemoryMeter memory(limit());
    struct PeakKeeper {
        const MemoryMeter &memory;
        std::size_t &peak;
        ~PeakKeeper() { peak = memory.peak(); }
    } keeper{memory, peakBytes_};
    const auto tick = [&] { keepResponsive(count_); };
    // Without a goal no route ends anywhere, however far the map reaches.
    if (!map.anyCell('C', tick))
        return;
    CountRoutes(map, from, path, count_, memory, keepResponsive);
    std::optional<THistorie> shortest = FirstShortestRoute(map, from, path, memory, tick);
    // Ties go to the route found first, that is the one kept.
    if (shortest && (!shortest_ || shortest->size() < shortest_->size()))
        shortest_ = std::move(shortest);
}

void THistoryList::clear()
{
    count_ = 0;
    shortest_.reset();
    budget_ = static_cast<std::size_t>(-1);
}
