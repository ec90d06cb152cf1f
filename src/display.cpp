#include "cell_colours.h"
#include "main.h"

#include <algorithm>

namespace {

// The sizes a zoom steps through: each about a quarter larger than the one
// before, so that every step looks alike, the default size among them.
constexpr int CellSizes[] = {4, 5, 6, 8, 10, 13, 16, 20, 25, 32, 40, 50, 64};
static_assert(std::ranges::is_sorted(CellSizes));
static_assert(CellSizes[0] == TfrmMain::LeastCellSize &&
              CellSizes[std::size(CellSizes) - 1] == TfrmMain::MostCellSize);
static_assert(std::ranges::find(CellSizes, TfrmMain::DefaultCellSize) != std::end(CellSizes));

// The size `steps` steps away from `size`; from a size between two steps (a
// fit's) the first step goes to the next one either way.
int SteppedCellSize(int size, int steps)
{
    for (; steps > 0; --steps) {
        const auto next = std::ranges::upper_bound(CellSizes, size);
        size = next != std::end(CellSizes) ? *next : TfrmMain::MostCellSize;
    }
    for (; steps < 0; ++steps) {
        const auto next = std::ranges::lower_bound(CellSizes, size);
        size = next != std::begin(CellSizes) ? *(next - 1) : TfrmMain::LeastCellSize;
    }
    return size;
}

// "pole" for 1 to 4 cells, "polí" for other counts.
QString CellsWord(qint64 count)
{
    return count >= 1 && count <= 4 ? QStringLiteral(" pole") : QStringLiteral(" polí");
}

QString Cells(qint64 count)
{
    return QString::number(count) + CellsWord(count);
}

// What a screen reader says of the map shown: its size and the route marked.
QString MapDescription()
{
    if (MapWidth < 1 || MapHeight < 1)
        return QStringLiteral("Mapa je prázdná");
    const std::optional<long long> steps = ShortestRouteSteps();
    return QString::number(MapWidth) + " × " + QString::number(MapHeight) +
           CellsWord(qint64{MapWidth} * MapHeight) + ", " +
           (steps ? "nalezená cesta: " + Cells(*steps + 1) : QStringLiteral("cesta nenalezena"));
}

} // namespace

std::optional<long long> ShortestRouteSteps()
{
    const std::optional<THistorie> &route = FoundPaths.Shortest();
    if (!route)
        return std::nullopt;
    return static_cast<long long>(route->size()) - 1;
}

void TfrmMain::ShowMap()
{
    dgMapa->SetRowCount(MapHeight);
    dgMapa->SetColCount(MapWidth + 1);
    dgMapa->setAccessibleDescription(MapDescription());
    dgMapa->Invalidate();
}

void TfrmMain::ZoomCells(int steps, const QPoint &anchor)
{
    dgMapa->SetCellSize(SteppedCellSize(CellSize(), steps), anchor);
}

void TfrmMain::ZoomCells(int steps)
{
    ZoomCells(steps, dgMapa->ClientRect().center());
}

void TfrmMain::ResetZoom()
{
    dgMapa->SetCellSize(DefaultCellSize, dgMapa->ClientRect().center());
}

void TfrmMain::FitMapToGrid()
{
    if (MapWidth < 1 || MapHeight < 1)
        return;
    dgMapa->SetCellSize(std::clamp(dgMapa->FittingCellSize(), LeastCellSize, MostCellSize),
                        QPoint(0, 0));
}

void TfrmMain::ShowRouteFound()
{
    const std::optional<THistorie> &route = FoundPaths.Shortest();
    if (!route)
        return;
    routeView_ = RouteView(*route);
    dgMapa->setAccessibleDescription(MapDescription());
    dgMapa->Invalidate();
}

void TfrmMain::dropRouteView()
{
    if (routeView_.empty())
        return;
    routeView_ = RouteView();
    dgMapa->Invalidate();
}

// Each call draws the map cell to the left of the grid cell being painted:
// the grid fills a cell before its call, so drawing the left neighbour puts
// every square over a fill that is already done. The last grid column keeps
// its fill.
void TfrmMain::dgMapaDrawCell(QObject *, int ACol, int ARow, const QRect &, TGridDrawState)
{
    if (MapWidth < 1 || ACol == 0)
        return;
    const int x = ACol - 1;
    const int y = ARow;
    // A paint that comes before the grid has the new map's counts.
    if (y >= MapHeight || x >= MapWidth)
        return;
    TCanvas &canvas = *dgMapa->Canvas();
    // Black cells keep their edges on a dark window colour.
    canvas.Pen.Color = dgMapa->OutlineColor();
    // The route found before the store is marked: the colour it will have.
    canvas.Brush.Color = ColourOfCell(routeView_.contains(x, y) ? 'O' : MapCell(x, y));
    canvas.Rectangle(dgMapa->CellRect(x, y));
}
