#include "search.h"

#include "main.h"
#include "map_store.h"
#include "platform/application.h"
#include "system/available_memory.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <functional>
#include <new>

namespace {

// The machine may come to have less to give than when the search began, as
// when another program grows: the budget is read again this often, which
// costs a few small reads of /proc.
constexpr std::chrono::milliseconds MemoryLookEvery{100};

// Keeps the search's meter within what the machine still leaves it; out of
// memory at once when that falls under the reserve.
class MemoryWatch {
public:
    void look(MemoryMeter &memory)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_)
            return;
        next_ = now + MemoryLookEvery;
        const std::size_t left = MemoryBudgetBytes(MapStoreBytes() + memory.used());
        if (left == 0)
            throw std::bad_alloc();
        memory.setLimit(memory.used() + left);
    }

private:
    std::chrono::steady_clock::time_point next_ =
        std::chrono::steady_clock::now() + MemoryLookEvery;
};

} // namespace

void TfrmMain::FindPos(std::int32_t X, std::int32_t Y, THistorie path)
{
    // The count is written only when the window can show it: before a
    // dispatch, and when the search ends, however it ends.
    MemoryWatch watch;
    // The map store and the search share one budget.
    SearchBudget budget(MemoryBudgetBytes(MapStoreBytes()), [&](SearchBudget &search) {
        watch.look(search.memory());
        // The shortest route comes first and in milliseconds: it shows at
        // once, while the count may run for long.
        if (routeView_.empty() && FoundPaths.Shortest())
            ShowRouteFound();
        if (Application->MessagesDue()) {
            // The routes so far, as the count goes on.
            showCount(false);
            // A close ends the search: some searches would run for hours,
            // and nothing is lost, since nothing is written anywhere.
            LoadTurn({search.workDone(), &search.memory(), Texts::EscapeStopsTheCount});
        }
    });
    const struct Ending {
        TfrmMain &form;
        const SearchBudget &budget;
        ~Ending()
        {
            form.ShowRouteCount();
            form.searchPeakBytes_ = budget.memory().peak();
        }
    } ending{*this, budget};
    FoundPaths.AddRoutesFrom(CurrentMap(), TPoint{X, Y}, path, budget);
}

namespace {

// A route of a million points takes a while to mark, and so do short rows
// that grow to reach it: the window gets its turns meanwhile. The count is
// over, so a stop has nothing left to stop.
void markRoute(const THistorie &route, const std::function<void()> &turn)
{
    constexpr std::size_t Stretch = std::size_t{1} << 16;
    std::size_t work = 0;
    for (const TPoint &p : route) {
        const std::size_t before = MapRows[static_cast<std::size_t>(p.Y)].size();
        SetMapCell(p.X, p.Y, 'O');
        work += 1 + (MapRows[static_cast<std::size_t>(p.Y)].size() - before) / 16;
        if (work >= Stretch) {
            work = 0;
            try {
                turn();
            } catch (const EStop &) {
            }
        }
    }
}

} // namespace

void TfrmMain::FindPath()
{
    // Each search counts from 0: a count of another map is never shown
    // under this one.
    FoundPaths.clear();
    ShowRouteCount();
    const std::optional<TPoint> start = FirstStart(CurrentMap());
    if (!start) {
        Application->MessageBox(Texts::NoStart, Texts::ErrorCaption, MB_ICONERROR);
        SetStatus(Texts::Ready);
        return;
    }
    // The route drawn during the search is marked in the store at its end;
    // a search that ends with the program marks nothing, and draws nothing.
    const struct ViewEnd {
        TfrmMain &form;
        ~ViewEnd() { form.dropRouteView(); }
    } viewEnd{*this};
    // The shortest route comes before the count and costs little: a count
    // that runs out of memory or is stopped leaves it to be marked, with
    // the routes counted until then as a lower bound.
    try {
        FindPos(start->X, start->Y, THistorie());
    } catch (const EStop &) {
        // the user's choice: nothing to report
    } catch (const std::exception &) {
        // Out of memory, or any other failure of the count, is told as the
        // event dispatch tells it; the route and the map show all the same.
        showBusy(false);
        Application->HandleException(std::current_exception());
    }
    if (const std::optional<THistorie> &chosen = FoundPaths.Shortest())
        markRoute(*chosen, [this] { LoadTurn({1.0}); });
}
