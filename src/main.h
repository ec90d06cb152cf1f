#pragma once

#include "background_estimate.h"
#include "map_store.h"
#include "platform/button.h"
#include "platform/draw_grid.h"
#include "platform/form.h"
#include "platform/group_box.h"
#include "platform/label.h"
#include "platform/open_dialog.h"
#include "platform/shape.h"
#include "platform/status_bar.h"
#include "remembered_maps.h"
#include "route_estimate.h"
#include "route_view.h"
#include "search.h"
#include "texts.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// The main window and its one command, "Načíst mapu": pick a map file, read
// it, count every route, mark the shortest and draw the map.
class TfrmMain : public TForm {
public:
    // Builds the window and its controls from the stored layout.
    TfrmMain();

    TButton *btnNacist = nullptr;
    TOpenDialog *odMapa = nullptr;
    TStatusBar *sbStatus = nullptr;
    TDrawGrid *dgMapa = nullptr;
    TGroupBox *gbLegenda = nullptr;
    TLabel *Label1 = nullptr;
    TShape *Shape1 = nullptr;
    TLabel *Label2 = nullptr;
    TShape *Shape2 = nullptr;
    TLabel *Label3 = nullptr;
    TShape *Shape3 = nullptr;
    TLabel *Label4 = nullptr;
    TShape *Shape4 = nullptr;
    TLabel *Label5 = nullptr;
    TShape *Shape5 = nullptr;
    TLabel *Label6 = nullptr;
    TShape *Shape6 = nullptr;

    void btnNacistClick(QObject *Sender);
    // Loads the file odMapa names: reads it, searches, draws, each stage
    // shown in the status line.
    void LoadChosenMap();
    // Loads `fileName` (relative to the current folder) as if it had been
    // chosen in the dialog, as soon as the message loop runs.
    void LoadAtStart(const QString &fileName);
    void FormFileDrop(const QString &path);
    // Escape stops a running load; Ctrl+O runs the load command as the button;
    // Ctrl with plus, minus, 0 and 9 zoom the grid's cells.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void SetStatus(const QString &Text);
    // Panel 1: the routes found, "alespoň" before a count that was cut short.
    void ShowRouteCount();
    // What a load tells of how far it is at its turn.
    struct LoadProgress {
        // The share done, from 0 to 1; none where it cannot be told.
        std::optional<double> done;
        // The search's memory and its budget, while it searches.
        const MemoryMeter *memory = nullptr;
        // What Escape would stop, if anything.
        const char *escapeStops = nullptr;
    };
    // The window's turn during a load: handles events, after a close throws
    // EAbort and after Escape EStop. Once the load has taken a while it shows
    // that it works and how far it is, or only that it works, with the time
    // it has taken and the memory it holds.
    void LoadTurn(const LoadProgress &progress);
    // Has the grid draw the route found while its count still runs, without
    // writing it into the map store.
    void ShowRouteFound();
    // Whether the grid draws the route found over a store not yet marked.
    bool DrawsRouteFound() const { return !routeView_.empty(); }
    // The most the last search held at once, as its budget counted it.
    std::size_t SearchPeakBytes() const { return searchPeakBytes_; }

    // How the count is estimated where it cannot be counted exactly soon:
    // with `only` no exact count is made at all; `seed` 0 takes a new seed
    // each search.
    struct EstimateChoice {
        bool only = false;
        std::uint64_t seed = 0;
        double seconds = 10;
        // Planned by work, not time: the seed gives one estimate anywhere.
        bool repeatable = false;
    };
    void SetEstimateChoice(const EstimateChoice &choice) { estimateChoice_ = choice; }
    // The estimate panel 1 shows for the last search; none when its count
    // is exact or no estimate was made.
    const std::optional<RouteEstimate> &ShownEstimate() const { return estimate_; }
    // What the last search's exact count was guessed to need at most, in
    // bytes: +infinity past any guess, 0 where no guess was made.
    double GuessedExactNeed() const { return exactNeed_; }
    // What Ctrl+C (in the grid or the status line) and panel 1's menu copy:
    // the count's digits when it is exact, else panel 1's text after its
    // prefix, so that a lower bound never reads as a count.
    QString CountToCopy() const;
    void CopyCount();
    // "Nejkratší cesta: 34 kroků, mapa 60 × 60"; empty without a map.
    QString RouteAndMapText() const;
    // The grid's tooltip over the map cell (col, row), both from 0: the cell
    // as a user counts it and its kind, then the route and the map; empty
    // outside the map.
    QString CellHint(int col, int row) const;
    // Each map loaded is remembered in the user's settings, for the dialog
    // of this and later runs; the driver turns that off.
    void SetRemembersMaps(bool remembers) { remembersMaps_ = remembers; }

    bool ParseMap();
    void FindPath();
    void ShowMap();

    // The grid's cells are squares of DefaultCellSize pixels until zoomed,
    // between LeastCellSize and MostCellSize; the size stays for the next map.
    static constexpr int DefaultCellSize = 20;
    static constexpr int LeastCellSize = 4;
    static constexpr int MostCellSize = 64;
    int CellSize() const { return dgMapa->DefaultColWidth(); }
    // Larger cells for positive steps, smaller for negative ones, the cell at
    // `anchor` in the grid's client area staying there.
    void ZoomCells(int steps, const QPoint &anchor);
    // The same about the middle of the view.
    void ZoomCells(int steps);
    // Back to DefaultCellSize, about the middle of the view.
    void ResetZoom();
    // The largest cells at which the whole map shows, though not below
    // LeastCellSize nor above MostCellSize; nothing without a map.
    void FitMapToGrid();
    void dgMapaDrawCell(QObject *Sender, int ACol, int ARow, const QRect &Rect,
                        TGridDrawState State);
    void FindPos(std::int32_t X, std::int32_t Y, THistorie path);

private:
    void createButton();
    void createStatusLine();
    void createGrid();
    void createLegend();
    void createDialog();
    void showBusy(bool busy);
    // Panel 1's tooltip: a long exact count in lines, or what the bar would
    // show, then the route and the map.
    QString countToolTip(const QString &standard) const;
    void showCountMenu(const QPoint &globalPos);
    // The dialog opens where the last map was and offers the recent ones.
    void offerRememberedMaps();
    // Takes the zoom keys.
    bool zoomKey(int key, Qt::KeyboardModifiers modifiers);
    // The grid draws from the map store alone again.
    void dropRouteView();
    // Panel 1: the routes found, as a lower bound or not, with the estimate
    // beside a lower bound.
    void showCount(bool lowerBound);
    // The estimate of this search's count, started once the exact count
    // has run a while, and what it has found so far.
    // `besideCount`: the exact count goes on and keeps half the cores.
    void startEstimate(TPoint from, const THistorie &path, std::size_t memoryLimit,
                       bool besideCount);
    void takeEstimate();
    // Waits for the estimate to end, the window answered; Escape stops it.
    void finishEstimate();

    std::chrono::steady_clock::time_point loadStarted_;
    bool busyShown_ = false;
    bool buttonHadFocus_ = false;
    std::size_t searchPeakBytes_ = 0;
    QString loadedFile_; // the map last loaded, for a reload
    EstimateChoice estimateChoice_;
    std::unique_ptr<BackgroundEstimate> estimateRun_;
    std::optional<RouteEstimate> estimate_;
    // What the last search's exact count was guessed to need, in bytes; 0
    // where unknown.
    double exactNeed_ = 0;
    // The route found, drawn over the store until the store holds it.
    RouteView routeView_;
    // An exact count of a million or more as its tooltip shows it; empty
    // for the others.
    QString longCount_;
    RememberedMaps remembered_;
    bool remembersMaps_ = true;
};

// The steps of the shortest route found, for every text that tells its
// length; none without a route.
std::optional<long long> ShortestRouteSteps();

extern TfrmMain *frmMain;

// The routes of the latest search.
extern THistoryList FoundPaths;

// Gives the application the program's texts for the failures that no stage
// handles; the program's start, its tools and its tests call it once.
void UseProgramTexts();
