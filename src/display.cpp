#include "cell_colours.h"
#include "main.h"

void TfrmMain::ShowMap()
{
    dgMapa->SetRowCount(MapHeight);
    dgMapa->SetColCount(MapWidth + 1);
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
    canvas.Brush.Color = ColourOfCell(MapCell(x, y));
    canvas.Rectangle(dgMapa->CellRect(x, y));
}
