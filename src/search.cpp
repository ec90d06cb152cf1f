#include "search.h"

#include "main.h"
#include "map.h"
#include "platform/application.h"
#include "platform/available_memory.h"

#include <QString>

void TfrmMain::FindPos(std::int32_t X, std::int32_t Y, THistorie path)
{
    // The count is written only when the window can show it: before a
    // dispatch, and when the search ends, however it ends.
    RouteCount shown = FoundPaths.Count();
    auto showCount = [this, &shown](const RouteCount &routes) {
        if (routes == shown)
            return;
        shown = routes;
        sbStatus->SetPanelText(1, QStringLiteral("Nalezeno cest: ") +
                                      QString::fromStdString(routes.get_str()));
    };
    // A close during the search ends it: some searches would run for hours,
    // and nothing is lost, since nothing is written anywhere.
    try {
        FoundPaths.AddRoutesFrom(CurrentMap(), TPoint{X, Y}, path,
                                 [&](const RouteCount &routesSoFar) {
                                     if (Application->MessagesDue()) {
                                         showCount(routesSoFar);
                                         Application->ProcessMessagesOrAbort();
                                     }
                                 });
    } catch (...) {
        showCount(FoundPaths.Count());
        throw;
    }
    showCount(FoundPaths.Count());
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
    // The map store and the search share one budget.
    FoundPaths.SetBudget(MemoryBudgetBytes(MapStoreBytes()));
    FindPos(start->X, start->Y, THistorie());
    if (const std::optional<THistorie> &chosen = FoundPaths.Shortest()) {
        for (const TPoint &p : *chosen)
            SetMapCell(p.X, p.Y, 'O');
    }
}
