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
#include <random>
#include <thread>

namespace {

// The machine may come to have less to give than when the search began, as
// when another program grows: the budget is read again this often, which
// costs a few small reads of /proc.
constexpr std::chrono::milliseconds MemoryLookEvery{100};
// A search that runs this long draws the route it found while it goes on;
// a shorter one draws it marked at its end, without a paint between.
constexpr std::chrono::milliseconds RouteViewAfter{40};
// A count that has not ended after this long may never end: its estimate
// starts beside it.
constexpr std::chrono::milliseconds EstimateAfter{1000};
// The direction guess's states are off by about half again either way, and
// the bytes a state takes vary: a count is given up at once only when it
// is guessed to need far more than it may take.
constexpr double OutOfReachFactor = 8;

// Keeps the search's meter within what the machine still leaves it; out of
// memory at once when that falls under the reserve.
class MemoryWatch {
public:
    // `beside`: what the estimate holds beside the count.
    void look(MemoryMeter &memory, std::size_t beside)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_)
            return;
        next_ = now + MemoryLookEvery;
        const std::size_t left = MemoryBudgetBytes(MapStoreBytes() + memory.used() + beside);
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
    const auto started = std::chrono::steady_clock::now();
    // The map store and the search share one budget; an estimate takes a
    // quarter of what the count leaves.
    SearchBudget budget(MemoryBudgetBytes(MapStoreBytes()), [&](SearchBudget &search) {
        watch.look(search.memory(), estimateRun_ ? estimateRun_->memoryUsed() : 0);
        // The shortest route comes first and in milliseconds: it shows at
        // once, while the count may run for long.
        if (routeView_.empty() && FoundPaths.Shortest() &&
            std::chrono::steady_clock::now() - started >= RouteViewAfter)
            ShowRouteFound();
        if (!estimateRun_ && std::chrono::steady_clock::now() - started >= EstimateAfter) {
            const MemoryMeter &meter = search.memory();
            startEstimate(TPoint{X, Y}, path,
                          (meter.limit() - std::min(meter.limit(), meter.used())) / 4, true);
        }
        takeEstimate();
        if (Application->MessagesDue()) {
            // The routes so far, as the count goes on.
            showCount(estimate_.has_value());
            // A close ends the search: some searches would run for hours,
            // and nothing is lost, since nothing is written anywhere.
            LoadTurn({search.report().workDone(), &search.memory(), Texts::EscapeStopsTheCount});
        }
    });
    // A count guessed to need this many times its memory is not begun: it
    // could not end, and its estimate serves at once.
    budget.options().setOutOfReachAbove(OutOfReachFactor);
    const struct Ending {
        TfrmMain &form;
        const SearchBudget &budget;
        ~Ending()
        {
            form.exactNeed_ = budget.report().guessedNeed();
            form.ShowRouteCount();
            form.searchPeakBytes_ = budget.memory().peak();
        }
    } ending{*this, budget};
    if (estimateChoice_.only) {
        FoundPaths.AddShortestFrom(CurrentMap(), TPoint{X, Y}, path, budget);
        startEstimate(TPoint{X, Y}, path, budget.memory().limit(), false);
        return;
    }
    try {
        FoundPaths.AddRoutesFrom(CurrentMap(), TPoint{X, Y}, path, budget);
    } catch (const std::bad_alloc &) {
        // The count cannot finish: its estimate is the answer, with the
        // memory the count gave back.
        startEstimate(TPoint{X, Y}, path, MemoryBudgetBytes(MapStoreBytes()) / 2, false);
        throw;
    }
    // The count itself replaces any estimate of it.
    estimateRun_.reset();
    estimate_.reset();
}

void TfrmMain::startEstimate(TPoint from, const THistorie &path, std::size_t memoryLimit,
                             bool besideCount)
{
    if (estimateRun_ || !FoundPaths.Shortest())
        return;
    EstimateSettings settings;
    settings.seed = estimateChoice_.seed != 0
                        ? estimateChoice_.seed
                        : std::uint64_t{std::random_device()()} << 32 | std::random_device()();
    settings.seconds = estimateChoice_.seconds;
    settings.repeatable = estimateChoice_.repeatable;
    // Beside a count that goes on, half the cores: the count keeps its own.
    const unsigned cores = SearchOptions::DefaultThreads();
    settings.threads = besideCount ? std::max(1u, cores / 2) : cores;
    estimateRun_ = std::make_unique<BackgroundEstimate>(CurrentMap(), from, path,
                                                        std::move(settings), memoryLimit);
}

void TfrmMain::takeEstimate()
{
    if (!estimateRun_)
        return;
    if (std::optional<RouteEstimate> latest = estimateRun_->latest())
        estimate_ = std::move(latest);
}

void TfrmMain::finishEstimate()
{
    if (!estimateRun_)
        return;
    const auto started = std::chrono::steady_clock::now();
    try {
        while (!estimateRun_->finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            takeEstimate();
            if (Application->MessagesDue())
                ShowRouteCount();
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            LoadTurn({std::min(1.0, elapsed / std::max(0.1, estimateChoice_.seconds)), nullptr,
                      Texts::EscapeStopsTheCount});
        }
    } catch (const EStop &) {
        // Escape ends the estimate too: what it has is the answer.
    }
    estimateRun_->stop();
    takeEstimate();
    estimateRun_.reset();
    ShowRouteCount();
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
    estimate_.reset();
    exactNeed_ = 0;
    ShowRouteCount();
    // No estimate outlives its search, however the search ends.
    const struct EstimateEnd {
        TfrmMain &form;
        ~EstimateEnd() { form.estimateRun_.reset(); }
    } estimateEnd{*this};
    // A scan of gigabytes: the window's turns meanwhile, which must not
    // throw (a stop asked is the search's to take).
    const std::optional<TPoint> start = FirstStart(CurrentMap(), [] {
        if (Application->MessagesDue())
            Application->ProcessMessages();
    });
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
        finishEstimate(); // when only the estimate was asked for
    } catch (const CountOutOfReach &) {
        // No box: nothing ran out, the count was never begun, and the
        // estimate, with what the count would need in its note, is the answer.
        finishEstimate();
    } catch (const EStop &) {
        // the user's choice: nothing to report, the estimate so far stays
        estimateRun_.reset();
        ShowRouteCount();
    } catch (const std::exception &) {
        // Out of memory, or any other failure of the count, is told as the
        // event dispatch tells it; the route and the map show all the same,
        // and the estimate, made meanwhile, is the answer.
        showBusy(false);
        Application->HandleException(std::current_exception());
        finishEstimate();
    }
    if (const std::optional<THistorie> &chosen = FoundPaths.Shortest())
        markRoute(*chosen, [this] { LoadTurn({1.0}); });
}
