#include "search.h"

#include "main.h"
#include "platform/application.h"
#include "platform/available_memory.h"
#include "route_graph_search.h"

std::optional<std::size_t> ShortestRoute(const THistoryList &routes)
{
    return routes.FirstShortest();
}

void CollectRoutes(const MapView &map, TPoint from, const THistorie &path, THistoryList &routes,
                   const std::function<void()> &afterRoutes)
{
    if (path.empty() && routes.empty() && GraphSearchFits(map, from)) {
        BuildRouteGraph(map, from, routes.StartGraph(), afterRoutes);
        return;
    }
    WalkRoutes(map, from, path, [&](const THistorie &route, std::size_t shared) {
        routes.Append(route, shared);
        afterRoutes();
    });
}

void TfrmMain::FindPos(std::int32_t X, std::int32_t Y, THistorie path)
{
    // The count is written only when the window can show it: before a
    // dispatch, and when the walk ends, however it ends.
    std::size_t counted = FoundPaths.size();
    auto showCount = [this, &counted] {
        if (FoundPaths.size() == counted)
            return;
        counted = FoundPaths.size();
        sbStatus->SetPanelText(1, QStringLiteral("Nalezeno cest: ") + QString::number(counted));
    };
    try {
        CollectRoutes(CurrentMap(), TPoint{X, Y}, path, FoundPaths, [&] {
            if (Application->MessagesDue()) {
                showCount();
                Application->ProcessMessages();
            }
        });
    } catch (...) {
        showCount();
        throw;
    }
    showCount();
}

namespace {

// Column by column, top to bottom within a column.
std::optional<TPoint> findStart()
{
    for (std::int32_t x = 0; x < MapWidth; ++x) {
        for (std::int32_t y = 0; y < MapHeight; ++y) {
            if (MapCell(x, y) == 'S')
                return TPoint{x, y};
        }
    }
    return std::nullopt;
}

} // namespace

void TfrmMain::FindPath()
{
    FoundPaths.clear();
    const std::optional<TPoint> start = findStart();
    if (!start) {
        Application->MessageBox("Mapa nemá začátek !", Texts::ErrorCaption, MB_ICONERROR);
        SetStatus(Texts::Ready);
        return;
    }
    FoundPaths.SetBudget(MemoryBudgetBytes());
    FindPos(start->X, start->Y, THistorie());
    if (const std::optional<std::size_t> chosen = ShortestRoute(FoundPaths)) {
        for (const TPoint &p : FoundPaths[*chosen])
            SetMapCell(p.X, p.Y, 'O');
    }
}
