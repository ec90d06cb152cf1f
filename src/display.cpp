#include "cell_colours.h"
#include "main.h"

namespace {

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
    // The route found before the store is marked: the colour it will have.
    canvas.Brush.Color = ColourOfCell(routeView_.contains(x, y) ? 'O' : MapCell(x, y));
    canvas.Rectangle(dgMapa->CellRect(x, y));
}
