// The map grid's picture after a complete repaint, read pixel by pixel from
// the real main window on the offscreen platform.

#include "map_shapes.h"
#include "support/main_window_fixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Full 32-bit ARGB values with opaque alpha, the form QImage::pixel returns, so a pixel and its
// expected colour compare as plain numbers.
const QRgb Black = 0xFF000000;
const QRgb Green = 0xFF008000;
const QRgb Yellow = 0xFFFFFF00;
const QRgb Lime = 0xFF00FF00;
const QRgb Purple = 0xFF800080;
const QRgb Red = 0xFFFF0000;
const QRgb White = 0xFFFFFFFF;

// 60 x 60 cells whose neighbours mostly differ, the start walled in so that
// the search finds nothing at once.
std::string LargeMap()
{
    std::string bytes;
    unsigned state = 1;
    // The seed is fixed and unsigned arithmetic wraps by definition, so each run gets the same
    // map. The cell comes from bits 16 and 17 because the low bits of such a generator repeat
    // after a few steps. The first state is 1103527590; shifted right by 16 it is 16838, and 16838
    // % 4 = 2 picks ':'.
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            state = state * 1103515245u + 12345u;
            bytes += " .:X"[(state >> 16) % 4];
        }
        bytes += '\n';
    }
    // A line takes 61 bytes with its newline, so cell (x, y) lies at 61 * y + x: these are (0, 0),
    // (1, 0), (0, 1) and (1, 1). 'S' then replaces the first, which leaves its three neighbours,
    // the diagonal one included, as walls.
    for (int at : {0, 1, 61, 62})
        bytes[at] = 'X';
    bytes[0] = 'S';
    // The last byte is a newline, so the one before it, 3658 = 61 * 59 + 59, is the bottom right
    // cell.
    bytes[60 * 61 - 2] = 'C';
    return bytes;
}

// The expected colour of a map code, kept apart from the code that draws. Codes without a case of
// their own, such as a space, a tab or a lower-case 'x', count as white.
QRgb ColourOf(char code)
{
    switch (code) {
    case 'X':
        return Black;
    case '.':
        return Green;
    case ':':
        return Yellow;
    case 'S':
        return Lime;
    case 'C':
        return Purple;
    case 'O':
        return Red;
    default:
        return White;
    }
}

// Tests fill the grid in two ways. ShowStore writes the store directly and runs no search, so 'S'
// and 'C' keep their own colours. LoadBytes goes through a whole load, after which the cells of a
// route found are 'O', its two ends included.
class MapGrid : public MainWindowTest {
protected:
    // Puts `rows` into the map store as a load would and sizes the grid.
    void ShowStore(const std::vector<std::string> &rows)
    {
        // Rows of an earlier, taller map stay in the store below the new ones; MapHeight is what
        // puts them out of use.
        for (std::size_t y = 0; y < rows.size(); ++y)
            MapRows[y] = rows[y];
        MapHeight = static_cast<std::int32_t>(rows.size());
        // The last row alone sets the width: {"S.C", ""} gives 0 although its first row has three
        // cells.
        MapWidth = rows.empty() ? 0 : static_cast<std::int32_t>(rows.back().size());
        form->ShowMap();
    }

    // The grid's client area as a complete repaint draws it.
    QImage Picture() const { return form->dgMapa->viewport()->grab().toImage(); }

    QRgb Background() const
    {
        // The colour group is named outright, so the expected colour does not change with the
        // palette's current group.
        return form->dgMapa->palette().color(QPalette::Active, QPalette::Base).rgba();
    }
    QRgb Selection() const
    {
        return form->dgMapa->palette().color(QPalette::Active, QPalette::Highlight).rgba();
    }

    // After a load's dialog the window is made active again first.
    void FocusOn(QWidget &control)
    {
        // A widget has the focus only while its window is the active one, so without this the
        // assertion below would fail. An ASSERT in a helper leaves just the helper; the calling
        // test runs on.
        QApplication::setActiveWindow(form.get());
        control.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control.hasFocus());
    }

    void SetClientWidth(int width)
    {
        TDrawGrid &grid = *form->dgMapa;
        // The grid is wider than its viewport by its frame and by a vertical scroll bar if one
        // shows; adding the difference keeps that surplus. With a grid of 604 and a viewport of
        // 600, asking for 424 resizes the grid to 604 + 424 - 600 = 428.
        grid.resize(grid.width() + width - grid.viewport()->width(), grid.height());
        ASSERT_EQ(grid.viewport()->width(), width);
    }
};

// Every pixel of `area` has `colour`.
::testing::AssertionResult AllPixels(const QImage &image, const QRect &area, QRgb colour)
{
    // QRect's bottom() and right() are the last lines inside the rectangle, hence <=. An empty
    // area has bottom() below top(), runs no loop and passes, so callers have to hand in a real
    // area that lies within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != colour) {
                // The coordinates go out before std::hex and stay decimal; both colours after it
                // print in hexadecimal.
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << image.pixel(x, y)
                       << ", not " << colour;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A map square of `size` pixels: outline (black unless told), interior in
// `colour`.
::testing::AssertionResult Square(const QImage &image, int column, int row, QRgb colour,
                                  int size = 20, QRgb outlineColour = Black)
{
    // Column and row count from the top left of the picture, not of the map, so tests of a
    // scrolled view subtract the first visible cell. Square (1, 0) at size 20 has its outline at x
    // = 20 and 39 and at y = 0 and 19, with an interior of 18 x 18 pixels between.
    const QRect square(size * column, size * row, size, size);
    for (const QRect &edge : {QRect(square.left(), square.top(), size, 1),
                              QRect(square.left(), square.bottom(), size, 1),
                              QRect(square.left(), square.top(), 1, size),
                              QRect(square.right(), square.top(), 1, size)}) {
        if (auto outline = AllPixels(image, edge, outlineColour); !outline)
            return outline << " on the outline of square (" << column << ", " << row << ")";
    }
    // Shrinking the square by one pixel on each side leaves out exactly the outline checked above.
    if (auto inside = AllPixels(image, square.adjusted(1, 1, -1, -1), colour); !inside)
        return inside << " inside square (" << column << ", " << row << ")";
    return ::testing::AssertionSuccess();
}

// The grid's cells take no input: no current cell stands out in the empty grid.
TEST_F(MapGrid, AtStartShowsOnlyTheBackgroundAndNoScrollBars)
{
    const QImage picture = Picture();
    // With no map the grid still counts one column and one row, and that lone cell must not be
    // seen.
    EXPECT_EQ(form->dgMapa->ColCount(), 1);
    EXPECT_EQ(form->dgMapa->RowCount(), 1);
    // Were the two colours equal, a highlighted cell would pass the next check unnoticed.
    ASSERT_NE(Selection(), Background());
    EXPECT_TRUE(AllPixels(picture, picture.rect(), Background()));
    EXPECT_FALSE(form->dgMapa->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form->dgMapa->verticalScrollBar()->isVisible());
}

TEST_F(MapGrid, DrawsEachCellInItsColourAndEndsInABackgroundColumn)
{
    // Three map columns make four grid columns: the grid has one more than the map, and the extra
    // one shows the background.
    ShowStore({"S.:", "X.X"});
    EXPECT_EQ(form->dgMapa->ColCount(), 4);
    EXPECT_EQ(form->dgMapa->RowCount(), 2);
    const QImage picture = Picture();

    EXPECT_TRUE(Square(picture, 0, 0, Lime)) << "the selection colour is drawn over";
    EXPECT_TRUE(Square(picture, 1, 0, Green));
    EXPECT_TRUE(Square(picture, 2, 0, Yellow));
    EXPECT_TRUE(AllPixels(picture, QRect(0, 20, 20, 20), Black)) << "an 'X' is black throughout";
    EXPECT_TRUE(Square(picture, 1, 1, Green));
    EXPECT_TRUE(AllPixels(picture, QRect(40, 20, 20, 20), Black));
    // Each square brings its own one-pixel outline, so two lines meet: x = 19 closes column 0 and
    // x = 20 opens column 1.
    EXPECT_TRUE(AllPixels(picture, QRect(19, 0, 2, 40), Black)) << "2-pixel line between squares";
    // Grid column 3, from x = 60, has no map cell, so not even an outline may show there.
    EXPECT_TRUE(AllPixels(picture, QRect(60, 0, 20, 40), Background()));
    EXPECT_TRUE(
        AllPixels(picture, QRect(0, 40, picture.width(), picture.height() - 40), Background()));
}

TEST_F(MapGrid, ColoursOfTheOtherCodes)
{
    // Neither 'x' nor a tab has a colour of its own; the upper-case 'X' alone is a wall.
    ShowStore({"CO", "x\t"});
    const QImage picture = Picture();
    EXPECT_TRUE(Square(picture, 0, 0, Purple));
    EXPECT_TRUE(Square(picture, 1, 0, Red));
    EXPECT_TRUE(Square(picture, 0, 1, White)) << "a lower-case 'x' is a plain cell";
    EXPECT_TRUE(Square(picture, 1, 1, White));
}

TEST_F(MapGrid, MapOfOneColumnLeavesTheSecondColumnToTheBackground)
{
    ShowStore({"S", "C"});
    EXPECT_EQ(form->dgMapa->ColCount(), 2);
    const QImage picture = Picture();
    EXPECT_TRUE(Square(picture, 0, 0, Lime));
    EXPECT_TRUE(Square(picture, 0, 1, Purple));
    EXPECT_TRUE(AllPixels(picture, QRect(20, 0, 20, 40), Background()));
}

TEST_F(MapGrid, EmptyStoreOrEmptyLastLineDrawsNothing)
{
    // The second case has cells in its first line, but the empty last line makes the map's width
    // 0, so these must not be drawn either.
    for (const std::vector<std::string> &rows :
         {std::vector<std::string>{}, std::vector<std::string>{"S.C", ""}}) {
        ShowStore(rows);
        // The row count never falls below 1: no rows give 1, two rows give 2. The column count is
        // the width plus one, here 0 + 1 in both cases.
        EXPECT_EQ(form->dgMapa->RowCount(), std::max<int>(1, static_cast<int>(rows.size())));
        EXPECT_EQ(form->dgMapa->ColCount(), 1);
        const QImage picture = Picture();
        EXPECT_TRUE(AllPixels(picture, picture.rect(), Background()));
    }
}

TEST_F(MapGrid, SmallerMapAfterALargerOneLeavesOnlyBackgroundAround)
{
    LoadBytes("SXXXX\nX.XXX\nXX:XX\nXXX.X\nXXXXC\n");
    Clear();
    LoadBytes("SC\n");
    EXPECT_EQ(form->dgMapa->ColCount(), 3);
    EXPECT_EQ(form->dgMapa->RowCount(), 1);
    const QImage picture = Picture();
    // Both squares are red, not lime and purple, because the load has marked its route over 'S'
    // and 'C'.
    EXPECT_TRUE(Square(picture, 0, 0, Red));
    EXPECT_TRUE(Square(picture, 1, 0, Red));
    EXPECT_TRUE(AllPixels(picture, QRect(40, 0, picture.width() - 40, 20), Background()));
    EXPECT_TRUE(
        AllPixels(picture, QRect(0, 20, picture.width(), picture.height() - 20), Background()));
}

TEST_F(MapGrid, WiderMapIsCutAtTheRightUntilScrolled)
{
    // The grid has 31 columns, which take 620 pixels, more than the client area is wide; two rows
    // need no vertical bar.
    ShowStore({std::string(30, '.'), std::string(30, ':')});
    ASSERT_TRUE(form->dgMapa->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form->dgMapa->horizontalScrollBar()->isEnabled());
    EXPECT_FALSE(form->dgMapa->verticalScrollBar()->isVisible());

    // 424 pixels hold columns 0 to 20 whole and 4 pixels of column 21. As column 21 starts inside,
    // at x = 420, its call is made and draws map cell 20.
    SetClientWidth(424);
    QImage picture = Picture();
    EXPECT_TRUE(Square(picture, 20, 0, Green)) << "column 20 drawn by the call for column 21";
    EXPECT_TRUE(AllPixels(picture, QRect(420, 0, 4, 40), Background()));

    // At 420 pixels column 21 would start just outside, so its call is never made and x = 400 to
    // 419 keeps the background, though column 20 fits whole.
    SetClientWidth(420);
    picture = Picture();
    EXPECT_TRUE(Square(picture, 19, 1, Yellow));
    EXPECT_TRUE(AllPixels(picture, QRect(400, 0, 20, 40), Background()))
        << "column 20 is whole but nothing draws it";
    EXPECT_EQ(form->dgMapa->horizontalScrollBar()->value(), 0);
}

TEST_F(MapGrid, TallerMapCutsItsLastRowAtTheBottomEdge)
{
    ShowStore(std::vector<std::string>(40, ".:."));
    ASSERT_TRUE(form->dgMapa->verticalScrollBar()->isVisible());
    EXPECT_FALSE(form->dgMapa->horizontalScrollBar()->isVisible());
    const QImage picture = Picture();
    const int height = picture.height();
    // The row that holds the last pixel line. With a height of 411 it is 410 / 20 = 20, a row that
    // starts at y = 400 and has 11 of its 20 lines in view.
    const int cutRow = (height - 1) / 20;
    // The cut row needs at least three lines: one for the top outline, one of interior and one for
    // the outline at the edge.
    ASSERT_LT(20 * cutRow + 2, height) << "the test needs a row cut with room for its outline";
    EXPECT_TRUE(Square(picture, 1, cutRow - 1, Yellow));
    // The cut square: outline along its top and along the client area's edge.
    EXPECT_TRUE(AllPixels(picture, QRect(20, 20 * cutRow, 20, 1), Black));
    // The interior without the two outline lines: for a height of 411 it runs from y = 401 for 411
    // - 400 - 2 = 9 lines.
    EXPECT_TRUE(
        AllPixels(picture, QRect(21, 20 * cutRow + 1, 18, height - 20 * cutRow - 2), Yellow));
    // The outline is drawn along the edge of the client area, not at the cell's real bottom, which
    // is out of view.
    EXPECT_TRUE(AllPixels(picture, QRect(20, height - 1, 20, 1), Black));
}

TEST_F(MapGrid, LoadShowsTheMarkedRoute)
{
    // Moves go to diagonal neighbours too, hence five routes: the direct step, two through one of
    // the other cells and two through both. The direct step is the shortest, so just the two
    // corners turn red.
    LoadBytes("S.\n.C\n");
    const QImage picture = Picture();
    EXPECT_TRUE(Square(picture, 0, 0, Red));
    EXPECT_TRUE(Square(picture, 1, 0, Green));
    EXPECT_TRUE(Square(picture, 0, 1, Green));
    EXPECT_TRUE(Square(picture, 1, 1, Red));
    // The status bar's children are its panels; child 1 is the one with the route count.
    const QAccessibleInterface *routes =
        QAccessible::queryAccessibleInterface(form->sbStatus)->child(1);
    EXPECT_EQ(routes->text(QAccessible::Name), "Nalezeno cest: 5") << "the route count is read out";
}

// The shortest route is found in milliseconds, the count of an open 12 x 12
// map takes minutes: the grid draws the route while the count runs, and the
// map store gets its 'O' cells only when the search ends.
// When to look at a search: a while after its route was found. A search that
// ends within a few hundredths of a second paints only its end.
std::function<bool()> RouteFoundAWhileAgo()
{
    // The time of the first sighting lives in the closure, which is why the lambda is mutable;
    // each call of this function starts with a fresh one.
    return [found = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
        if (!FoundPaths.Shortest())
            return false;
        // Set once and then kept, so the wait runs from the first poll that saw a route. That poll
        // itself answers false, as no time has passed yet.
        if (!found)
            found = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - *found >= std::chrono::milliseconds(100);
    };
}

TEST_F(MapGrid, TheRouteFoundIsDrawnWhileTheCountRunsAndMarkedWhenItEnds)
{
    std::vector<std::string> rows(12, std::string(12, '.'));
    rows.front().front() = 'S';
    rows.back().back() = 'C';
    std::vector<std::string> marked = rows;
    // The shortest way between opposite corners is the diagonal, so the expected route is known
    // without asking the search: 12 cells, both ends included.
    for (std::size_t i = 0; i < marked.size(); ++i)
        marked[i][i] = 'O';
    const auto expectDiagonal = [](const QImage &picture) {
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x)
                EXPECT_TRUE(Square(picture, x, y, x == y ? Red : Green));
        }
    };

    bool counting = false;
    QString description;
    StoreSnapshot storeThen;
    // This has to be in place before LoadBytes, which returns only after the search has ended. The
    // action runs in the middle of that call.
    DuringStage during(
        form.get(), "Hledám cestu...",
        [&] {
            // What the window holds now is copied and compared after the load, since the search
            // changes the store when it ends.
            counting = !FoundPaths.Complete();
            storeThen = CurrentStore();
            description = form->dgMapa->accessibleDescription();
            SCOPED_TRACE("while the count runs");
            expectDiagonal(Picture());
            // Ends the count; without it the load would go on for as long as the count takes.
            Type(Qt::Key_Escape);
        },
        RouteFoundAWhileAgo());
    LoadBytes(MapFileText(rows));

    // Unless the action ran, the values below are still their defaults and the checks inside it
    // were never made.
    ASSERT_TRUE(during.Done());
    EXPECT_TRUE(counting);
    EXPECT_EQ(storeThen.rows, rows) << "no 'O' in the store before the search ends";
    // The route is already announced with its 12 cells while the store still has no 'O'.
    EXPECT_EQ(description, "12 × 12 polí, nalezená cesta: 12 polí");
    EXPECT_EQ(CurrentStore().rows, marked);
    SCOPED_TRACE("after the search");
    expectDiagonal(Picture());
}

// A route drawn during a search is gone from the grid with the search: the
// next map shows only its own cells.
TEST_F(MapGrid, TheNextMapShowsNoRouteOfTheSearchBefore)
{
    std::vector<std::string> rows(12, std::string(12, '.'));
    rows.front().front() = 'S';
    rows.back().back() = 'C';
    DuringStage during(
        form.get(), "Hledám cestu...", [&] { Type(Qt::Key_Escape); }, RouteFoundAWhileAgo());
    LoadBytes(MapFileText(rows));
    ASSERT_TRUE(during.Done());
    // No goal, so no route of its own.
    std::vector<std::string> next(12, std::string(12, ':'));
    // The new map has the same size, and its 'S' lies off the old diagonal, so any red square left
    // behind would cover a yellow cell and be found.
    next[0][11] = 'S';
    LoadBytes(MapFileText(next));
    const QImage picture = Picture();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x)
            EXPECT_TRUE(Square(picture, x, y, x == 11 && y == 0 ? Lime : Yellow));
    }
}

TEST_F(MapGrid, PaintBeforeTheGridIsSizedDrawsOnlyCellsOfTheNewStore)
{
    ShowStore({"...", "...", "..."});
    // A newer, smaller store under the old counts, as during a search.
    MapRows[0] = std::string(1, 'S');
    // ShowMap is not called, so the grid still counts 4 columns and 3 rows while the store holds
    // one cell. Rows 1 and 2 even keep their old text; painting has to go by MapWidth and
    // MapHeight to leave them out.
    MapWidth = 1;
    MapHeight = 1;
    const QImage picture = Picture();
    EXPECT_TRUE(Square(picture, 0, 0, Lime));
    EXPECT_TRUE(AllPixels(picture, QRect(20, 0, 60, 60), Background()));
    EXPECT_TRUE(AllPixels(picture, QRect(0, 20, 20, 40), Background()));
}

// How a user moves the view.
using ScrollAction = void (*)(TDrawGrid &grid);

void Wheel(TDrawGrid &grid, QPoint angle)
{
    const QPointF at = grid.viewport()->rect().center();
    // The empty point is the pixel delta, so the grid has just the angle to go by. Angles are in
    // eighths of a degree: 120 is one notch of a usual wheel, and a negative y turns it towards
    // the user, which scrolls down.
    QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the new position can be read as soon as it returns.
    QApplication::sendEvent(grid.viewport(), &event);
}

// A click in a bar's groove just before its far arrow: a page towards the end.
void ClickGrooveEnd(QScrollBar &bar)
{
    // The point lies midway across the bar and 20 pixels from its far end, to miss the arrow. The
    // slider must not be there already, or the click would hit it instead of the groove.
    const QPoint at = bar.orientation() == Qt::Vertical
                          ? QPoint(bar.width() / 2, bar.height() - 20)
                          : QPoint(bar.width() - 20, bar.height() / 2);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, at);
}

// Negative, so they cannot be taken for a real column or row, which count from 0.
enum : int { BarEnd = -1, OnePage = -2 }; // cells that depend on the view's size

// One way to scroll and the first column and row it should bring into view, each a cell number or
// one of the two markers above.
struct ScrollCase {
    const char *what;
    ScrollAction action;
    int leftCol;
    int topRow;
};

// GoogleTest finds this by its name and argument type and prints the case's name instead of its
// raw bytes.
void PrintTo(const ScrollCase &scroll, std::ostream *out)
{
    *out << scroll.what;
}

class ScrolledMapGrid : public MapGrid, public testing::WithParamInterface<ScrollCase> {};

struct View {
    int cols, rows;
};
// The cells shown whole across and down.
View WholeCells(const TDrawGrid &grid)
{
    // Holds for the default cells of 20 pixels; the zoom tests use WholeCellsOf. The division
    // drops a cut cell: 424 / 20 = 21.
    const QRect client = grid.ClientRect();
    return {client.width() / 20, client.height() / 20};
}

int Expected(int cells, int count, int shown)
{
    switch (cells) {
    case BarEnd:
        // The furthest the view can go. For 61 columns with 21 shown it is 40, so that columns 40
        // to 60 fill the view.
        return count - shown;
    case OnePage:
        // A page is as many cells as show whole, but it stops at the end: 61 columns with 40 shown
        // move by 21, not 40.
        return std::min(shown, count - shown);
    default:
        return cells;
    }
}

TEST_P(ScrolledMapGrid, ShowsEachCellOfTheMapAtItsPlace)
{
    // The start is walled in, so no route is marked and the store keeps the codes as written.
    LoadBytes(LargeMap());
    TDrawGrid &grid = *form->dgMapa;
    ASSERT_EQ(grid.ColCount(), 61);
    ASSERT_EQ(grid.RowCount(), 60);
    GetParam().action(grid);
    // A click on a bar gives the grid the focus once the window is active,
    // and the focus frame covers the outlines of the cells at the edges.
    FocusOn(*form->btnNacist);

    // Taken after the action, because the expected cells depend on the size of the view as it is
    // now.
    const View view = WholeCells(grid);
    const int leftCol = Expected(GetParam().leftCol, grid.ColCount(), view.cols);
    const int topRow = Expected(GetParam().topRow, grid.RowCount(), view.rows);
    EXPECT_EQ(grid.LeftCol(), leftCol);
    EXPECT_EQ(grid.TopRow(), topRow);
    // The bars count in cells, not pixels, so their values equal the first visible column and row.
    EXPECT_EQ(grid.horizontalScrollBar()->value(), leftCol);
    EXPECT_EQ(grid.verticalScrollBar()->value(), topRow);
    EXPECT_EQ(grid.CellRect(leftCol, topRow), QRect(0, 0, 20, 20));
    // A cell scrolled out of view has an empty rectangle. Unscrolled, this asks for column -1,
    // which must be empty too.
    EXPECT_TRUE(grid.CellRect(leftCol - 1, topRow).isEmpty());

    const QImage picture = Picture();
    // The last whole column's map cell is drawn by the call for the column
    // after it, which is visited only when its left edge is inside.
    const bool lastVisited = 20 * view.cols < grid.ClientRect().width();
    for (int row = 0; row < view.rows; ++row) {
        for (int col = 0; col < view.cols - (lastVisited ? 0 : 1); ++col) {
            const int x = leftCol + col;
            const int y = topRow + row;
            // Scrolled to the right end, the view takes in the grid's extra column, which has no
            // map cell.
            if (x >= MapWidth)
                continue;
            ASSERT_TRUE(Square(picture, col, row, ColourOf(MapCell(x, y))))
                << "map cell (" << x << ", " << y << ")";
        }
    }
}

// A notch of the wheel moves three cells. The lambdas capture nothing, which lets them convert to
// the plain function pointers of ScrollAction. Forty notches would go 120 rows down a map of 60,
// so that case has to stop at the end.
const ScrollCase ScrollCases[] = {
    {"Unscrolled", [](TDrawGrid &) {}, 0, 0},
    {"WheelDown", [](TDrawGrid &grid) { Wheel(grid, QPoint(0, -120)); }, 0, 3},
    {"WheelDownAndBack",
     [](TDrawGrid &grid) {
         // Two notches in one event go down six rows, and the notch back leaves row 3.
         Wheel(grid, QPoint(0, -240));
         Wheel(grid, QPoint(0, 120));
     },
     0, 3},
    {"WheelRight", [](TDrawGrid &grid) { Wheel(grid, QPoint(-120, 0)); }, 3, 0},
    {"WheelFarDown", [](TDrawGrid &grid) { Wheel(grid, QPoint(0, -120 * 40)); }, 0, BarEnd},
    {"BarsMoved",
     [](TDrawGrid &grid) {
         grid.horizontalScrollBar()->setValue(7);
         grid.verticalScrollBar()->setValue(11);
     },
     7, 11},
    {"BarsToTheirEnds",
     [](TDrawGrid &grid) {
         grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
         grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
     },
     BarEnd, BarEnd},
    {"GroovesClicked",
     [](TDrawGrid &grid) {
         ClickGrooveEnd(*grid.horizontalScrollBar());
         ClickGrooveEnd(*grid.verticalScrollBar());
     },
     OnePage, OnePage},
};

// The suite needs no prefix. The case's name becomes part of the test's name, so each must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(, ScrolledMapGrid, testing::ValuesIn(ScrollCases),
                         [](const auto &param) { return std::string(param.param.what); });

TEST_F(MapGrid, SmallerMapBringsTheViewBackIntoItsRange)
{
    LoadBytes(LargeMap());
    TDrawGrid &grid = *form->dgMapa;
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // Makes sure the view is far out: the next map has just two rows, and its last possible first
    // column is smaller than this one.
    ASSERT_GT(grid.LeftCol(), 30);
    ASSERT_GT(grid.TopRow(), 20);

    // The last line sets the width to 40, so the grid gets 41 columns; with 21 shown whole the
    // view must come back to column 20.
    LoadBytes("SC\n" + std::string(40, '.') + "\n");
    EXPECT_EQ(grid.LeftCol(), 41 - WholeCells(grid).cols) << "the last column in view";
    EXPECT_EQ(grid.TopRow(), 0);
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
    const QImage picture = Picture();
    // The first row has two cells and the view starts beyond them; a place the row's text does not
    // reach is drawn as a plain white cell.
    EXPECT_TRUE(Square(picture, 0, 0, White)) << "past the end of the short first row";
    EXPECT_TRUE(Square(picture, 0, 1, Green));

    Clear();
    LoadBytes("SC\n");
    EXPECT_EQ(grid.LeftCol(), 0);
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(Square(Picture(), 0, 0, Red));
}

TEST_F(MapGrid, ScreenReaderReadsTheMapSizeAndTheRouteMarked)
{
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(form->dgMapa);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Name), "Mapa");
    // Before the first load there is a text of its own, different from that of an empty map.
    EXPECT_EQ(grid->text(QAccessible::Description), "Mapa není načtena");

    struct Case {
        std::string bytes;
        const char *description;
    };
    // The Czech noun follows the number: "pole" with 2, "polí" with 6 or 60. The last map ends in
    // an empty line, so its width is 0 and it is read as empty in spite of its first line.
    const Case cases[] = {
        {"SC\n", "2 × 1 pole, nalezená cesta: 2 pole"},
        {"S.\n.C\n", "2 × 2 pole, nalezená cesta: 2 pole"},
        {"S....C\n", "6 × 1 polí, nalezená cesta: 6 polí"},
        {LargeMap(), "60 × 60 polí, cesta nenalezena"},
        {"S.C\n\n", "Mapa je prázdná"},
    };
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(form->sbStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(QAccessible::Name), "Stavový řádek");
    for (const Case &load : cases) {
        SCOPED_TRACE(load.bytes.substr(0, 20));
        LoadBytes(load.bytes);
        EXPECT_EQ(grid->text(QAccessible::Description), QString(load.description));
        // A load must not replace the accessible object: the pointer fetched before the loop is
        // used for each case.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form->dgMapa), grid);
        ASSERT_GE(status->childCount(), 2);
        EXPECT_EQ(status->child(0)->text(QAccessible::Name), "Hotovo !");
        EXPECT_EQ(status->child(1)->text(QAccessible::Name), Panel(1));
    }
}

// The zoom: the cells' size from the keys and Ctrl+wheel, kept for the next
// map, and the fit of the whole map to the grid.

const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
// Qt reports keys of the number pad with this modifier added, so a shortcut that compares
// modifiers exactly would miss them.
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

struct KeyPress {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int times = 1;
};

struct ZoomKeysCase {
    const char *what;
    // Pressed in this order, starting from cells of 20 pixels.
    std::vector<KeyPress> presses;
    int cellSize;
};

// The map cells `grid` shows whole across and down at its cell size.
View WholeCellsOf(const TDrawGrid &grid)
{
    const QRect client = grid.ClientRect();
    // Divides by the current cell size, so it stays right after a zoom.
    const int size = grid.DefaultColWidth();
    return {client.width() / size, client.height() / size};
}

TEST_F(MapGrid, ZoomKeysStepTheCellSizeWhereverTheFocusIs)
{
    // The sizes form fixed steps, such as 13, 16, 20, 25, 32 and 40, with 4 and 64 at the ends.
    // Twenty presses run past an end, and the surplus must be dropped, not remembered: from 64
    // five steps back reach 20, and from 4 seven steps up do. The last three cases must leave the
    // size alone.
    const ZoomKeysCase cases[] = {
        {"Ctrl+plus", {{Qt::Key_Plus, Ctrl}}, 25},
        {"Ctrl+=", {{Qt::Key_Equal, Ctrl}}, 25},
        {"Ctrl+Shift+= as plus", {{Qt::Key_Plus, Ctrl | Qt::ShiftModifier}}, 25},
        {"keypad plus", {{Qt::Key_Plus, Ctrl | Keypad}}, 25},
        {"Ctrl+minus", {{Qt::Key_Minus, Ctrl}}, 16},
        {"keypad minus", {{Qt::Key_Minus, Ctrl | Keypad}}, 16},
        {"plus three times", {{Qt::Key_Plus, Ctrl, 3}}, 40},
        {"plus to the most", {{Qt::Key_Plus, Ctrl, 20}}, 64},
        {"minus to the least", {{Qt::Key_Minus, Ctrl, 20}}, 4},
        {"even steps back to 20 from below",
         {{Qt::Key_Minus, Ctrl, 20}, {Qt::Key_Plus, Ctrl, 7}},
         20},
        {"even steps back to 20 from above",
         {{Qt::Key_Plus, Ctrl, 20}, {Qt::Key_Minus, Ctrl, 5}},
         20},
        {"Ctrl+0 after zooming in", {{Qt::Key_Plus, Ctrl, 4}, {Qt::Key_0, Ctrl}}, 20},
        {"keypad Ctrl+0 after zooming out",
         {{Qt::Key_Minus, Ctrl, 2}, {Qt::Key_0, Ctrl | Keypad}},
         20},
        {"plus without Ctrl", {{Qt::Key_Plus, Qt::NoModifier}}, 20},
        {"Alt+plus", {{Qt::Key_Plus, Qt::AltModifier}}, 20},
        {"Ctrl+Shift+minus", {{Qt::Key_Minus, Ctrl | Qt::ShiftModifier}}, 20},
    };
    LoadBytes(LargeMap());
    TDrawGrid &grid = *form->dgMapa;
    for (QWidget *focus : std::initializer_list<QWidget *>{form->btnNacist, &grid}) {
        FocusOn(*focus);
        for (const ZoomKeysCase &zoom : cases) {
            SCOPED_TRACE(std::string(zoom.what) + (focus == &grid ? ", grid" : ", button"));
            // The cases share one window, so size and position are put back before each.
            form->ResetZoom();
            grid.horizontalScrollBar()->setValue(0);
            grid.verticalScrollBar()->setValue(0);
            for (const KeyPress &press : zoom.presses) {
                for (int i = 0; i < press.times; ++i)
                    Type(press.key, press.modifiers);
            }
            const int size = zoom.cellSize;
            ASSERT_EQ(form->CellSize(), size);
            EXPECT_EQ(grid.DefaultRowHeight(), size);
            // A zoom may move the view, so the cells below are counted from wherever it now
            // starts.
            const int left = grid.LeftCol();
            const int top = grid.TopRow();
            EXPECT_EQ(grid.CellRect(left + 1, top + 1), QRect(size, size, size, size));
            // The bars reach as far as the last cell shows whole at this size.
            const View view = WholeCellsOf(grid);
            // In a client area 424 wide, cells of 25 show 16 whole columns, and the bar goes to 61
            // - 16 = 45. At 4 pixels all 61 columns take 244, so the range is 0.
            EXPECT_EQ(grid.horizontalScrollBar()->maximum(),
                      std::max(0, grid.ColCount() - view.cols));
            EXPECT_EQ(grid.verticalScrollBar()->maximum(),
                      std::max(0, grid.RowCount() - view.rows));
            const QImage picture = Picture();
            // Squares inside the view, clear of the focus frame, and the last
            // one drawn.
            const int lastShown = std::min(view.cols - 2, MapWidth - 1 - left);
            for (const QPoint cell : {QPoint(1, 1), QPoint(3, 2), QPoint(lastShown, 1)})
                EXPECT_TRUE(Square(picture, cell.x(), cell.y(),
                                   ColourOf(MapCell(left + cell.x(), top + cell.y())), size))
                    << "map cell (" << cell.x() << ", " << cell.y() << ")";
        }
    }
}

// A Ctrl+wheel event at `at` in the grid's client area.
void ZoomWheel(TDrawGrid &grid, QPoint at, int angle)
{
    QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &event);
}

struct WheelCase {
    const char *what;
    // Steps may come in one event or be spread over several: -240 is two steps at once, while two
    // events of 60 add up to one.
    std::vector<int> angles; // one event each
    QPoint pointer;
    int cellSize;
};

TEST_F(MapGrid, CtrlWheelZoomsAboutTheCellUnderThePointer)
{
    const WheelCase cases[] = {
        {"a notch away from the user", {120}, {203, 151}, 25},
        {"a notch towards the user", {-120}, {203, 151}, 16},
        {"three notches in", {120, 120, 120}, {97, 311}, 40},
        {"two notches out at once", {-240}, {350, 420}, 13},
        {"out and back in", {-120, -120, 120, 120}, {250, 400}, 20},
        {"a touchpad's half notches", {60, 60}, {150, 150}, 25},
        {"at the top-left corner", {120, 120}, {0, 0}, 32},
    };
    LoadBytes(LargeMap());
    TDrawGrid &grid = *form->dgMapa;
    for (const WheelCase &wheel : cases) {
        SCOPED_TRACE(wheel.what);
        form->ResetZoom();
        // Away from the edges the view can move either way to hold the cell under the pointer; at
        // 0 it could not go further back.
        grid.horizontalScrollBar()->setValue(20);
        grid.verticalScrollBar()->setValue(20);
        const QPoint at = wheel.pointer;
        ASSERT_TRUE(grid.ClientRect().contains(at));
        // The cell under the pointer at 20 pixels: (203, 151) lies in column 20 + 10 = 30 and row
        // 20 + 7 = 27.
        const QPoint cell(20 + at.x() / 20, 20 + at.y() / 20);
        ASSERT_TRUE(grid.CellRect(cell.x(), cell.y()).contains(at));
        for (int angle : wheel.angles)
            ZoomWheel(grid, at, angle);

        ASSERT_EQ(form->CellSize(), wheel.cellSize);
        const QRect under = grid.CellRect(cell.x(), cell.y());
        // The view moves by whole cells, so the cell cannot keep its exact place; it is enough
        // that it still covers the pointer.
        EXPECT_TRUE(under.contains(at))
            << "the cell under the pointer is at " << testing::PrintToString(under);
        EXPECT_EQ(under.size(), QSize(wheel.cellSize, wheel.cellSize));
        const QImage picture = Picture();
        // The centre lies clear of the outline, which would be black whatever the cell.
        EXPECT_EQ(picture.pixel(under.center()), ColourOf(MapCell(cell.x(), cell.y())))
            << "and shows that map cell";
    }
}

TEST_F(MapGrid, KeysZoomAboutTheMiddleOfTheView)
{
    LoadBytes(LargeMap());
    TDrawGrid &grid = *form->dgMapa;
    grid.horizontalScrollBar()->setValue(20);
    grid.verticalScrollBar()->setValue(15);
    const QPoint middle = grid.ClientRect().center();
    // Worked out once, before any zoom, and compared after each group of keys, so a drift that
    // builds up over the steps would show.
    const QPoint cell(20 + middle.x() / 20, 15 + middle.y() / 20);
    // The groups follow one another without a reset: 20 to 32, then down through 25, 20 and 16 to
    // 13, then straight back to 20.
    for (const KeyPress &press : {KeyPress{Qt::Key_Plus, Ctrl, 2}, KeyPress{Qt::Key_Minus, Ctrl, 4},
                                  KeyPress{Qt::Key_0, Ctrl}}) {
        for (int i = 0; i < press.times; ++i) {
            Type(press.key, press.modifiers);
        }
        EXPECT_TRUE(grid.CellRect(cell.x(), cell.y()).contains(middle))
            << "at " << form->CellSize() << " px";
    }
    EXPECT_EQ(form->CellSize(), 20);
    EXPECT_EQ(grid.LeftCol(), 20) << "Ctrl+0 brings back the view it zoomed from";
    EXPECT_EQ(grid.TopRow(), 15);
}

TEST_F(MapGrid, TheZoomStaysForTheNextMapAndTheLegendKeepsItsSize)
{
    const QSize legendSquare = form->Shape1->size();
    LoadBytes("S.\n.C\n");
    Type(Qt::Key_Plus, Ctrl);
    Type(Qt::Key_Plus, Ctrl);
    ASSERT_EQ(form->CellSize(), 32);
    Clear();
    LoadBytes("S:X\n..C\n");
    EXPECT_EQ(form->CellSize(), 32);
    const QImage picture = Picture();
    for (int y = 0; y < 2; ++y) {
        // The expected colour is read from the store, as the load has turned the cells of its
        // route into 'O'.
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(Square(picture, x, y, ColourOf(MapCell(x, y)), 32));
    }
    // Three columns of 32 pixels end at x = 96 and two rows at y = 64; right of them no cell may
    // show.
    EXPECT_TRUE(AllPixels(picture, QRect(96, 0, picture.width() - 96, 64), Background()));
    EXPECT_EQ(form->Shape1->size(), legendSquare);
}

struct FitCase {
    const char *what;
    std::string bytes;
};

// Each line ends in a newline. With neither 'S' nor 'C' in the map, no route is marked over the
// cells.
std::string RowsOf(int width, int height, char code)
{
    std::string bytes;
    for (int y = 0; y < height; ++y)
        bytes += std::string(static_cast<std::size_t>(width), code) + '\n';
    return bytes;
}

// Ctrl+9: the largest cells at which the whole map shows, within the sizes
// the zoom allows.
TEST_F(MapGrid, CtrlNineFitsTheWholeMapToTheGrid)
{
    const FitCase cases[] = {
        {"a map of 2 x 2 grows to the largest cells", "S.\n.C\n"},
        {"60 x 60", LargeMap()},
        {"wide and low", RowsOf(90, 5, '.')},
        {"narrow and tall", RowsOf(3, 150, ':')},
        {"too large for the least cells", RowsOf(250, 250, '.')},
    };
    TDrawGrid &grid = *form->dgMapa;
    Type(Qt::Key_9, Ctrl);
    EXPECT_EQ(form->CellSize(), 20) << "without a map there is nothing to fit";
    for (const FitCase &fit : cases) {
        SCOPED_TRACE(fit.what);
        LoadBytes(fit.bytes);
        Clear();
        // Without this the fit might leave an unchanged size and still pass; the step also starts
        // each case from what the case before it left.
        Type(Qt::Key_Minus, Ctrl); // a fit starts from any size
        Type(Qt::Key_9, Ctrl);
        const int size = form->CellSize();
        ASSERT_GE(size, 4);
        ASSERT_LE(size, 64);
        const bool bars =
            grid.horizontalScrollBar()->isVisible() || grid.verticalScrollBar()->isVisible();
        // One pixel more and some cell would not show any more.
        const auto shows = [&](int cellSize) {
            // The area inside the frame, whether or not scroll bars show; the viewport would be
            // smaller with them. The width counts the grid's extra column, so a map of 60 columns
            // needs 61 cells across.
            const QRect inside = grid.contentsRect();
            return grid.ColCount() * cellSize <= inside.width() &&
                   grid.RowCount() * cellSize <= inside.height();
        };
        // The least size is the one case in which the map may still not fit: 250 columns need 251
        // * 4 = 1004 pixels.
        if (size == 4 && !shows(4)) {
            EXPECT_TRUE(bars) << "what does not fit scrolls";
        } else {
            EXPECT_FALSE(bars);
            // The size has to be the largest that fits, not merely one that does, and need not be
            // a step of the zoom keys. With 430 pixels of height, 60 rows fit at 7 (420) but not
            // at 8 (480).
            EXPECT_TRUE(size == 64 || !shows(size + 1)) << size << " px";
            EXPECT_EQ(grid.LeftCol(), 0);
            EXPECT_EQ(grid.TopRow(), 0);
            // The map's last cell drawn whole at its place.
            const int x = MapWidth - 1, y = MapHeight - 1;
            EXPECT_TRUE(Square(Picture(), x, y, ColourOf(MapCell(x, y)), size));
        }
    }
}

// Scrolling keeps moving by whole cells at any size.
TEST_F(MapGrid, ScrollingGoesByWholeCellsAtEverySize)
{
    LoadBytes(LargeMap());
    TDrawGrid &grid = *form->dgMapa;
    FocusOn(grid);
    // Sizes at which the map scrolls both ways.
    for (const int steps : {-2, -1, 2, 4}) {
        form->ResetZoom();
        // Positive steps enlarge: from 20, -2 gives 13, -1 gives 16 and 2 gives 32.
        form->ZoomCells(steps);
        const int size = form->CellSize();
        SCOPED_TRACE(size);
        grid.horizontalScrollBar()->setValue(0);
        grid.verticalScrollBar()->setValue(0);
        Type(Qt::Key_Right);
        Type(Qt::Key_Down);
        // One press of each arrow moves the view by one cell, so cell (1, 1) now stands exactly at
        // the top left corner.
        EXPECT_EQ(grid.CellRect(1, 1), QRect(0, 0, size, size));
        Type(Qt::Key_End, Ctrl);
        // The last grid column is the extra one past the map; a full-size rectangle means it is
        // not cut at the edge.
        const QRect corner = grid.CellRect(grid.ColCount() - 1, grid.RowCount() - 1);
        EXPECT_EQ(corner.size(), QSize(size, size)) << "the last cell shows whole";
        // The space left over must be smaller than a cell, or the view went too far. At 13 pixels
        // in a width of 424, 32 columns end at x = 415, and 415 + 13 = 428 is past the last pixel,
        // 423.
        EXPECT_GT(corner.right() + size, grid.ClientRect().right()) << "no cell's room is left";
        const int x = MapWidth - 1, y = MapHeight - 1;
        EXPECT_TRUE(Square(Picture(), x - grid.LeftCol(), y - grid.TopRow(),
                           ColourOf(MapCell(x, y)), size));
    }
}

// The focus on the grid shows as a solid frame two pixels wide in the
// highlight colour, over the cells, and goes with the focus.
TEST_F(MapGrid, TheFocusShowsAsAFrameOfTheHighlightColour)
{
    LoadBytes(LargeMap());
    TDrawGrid &grid = *form->dgMapa;
    // Taken before the grid gets the focus, as the picture to compare with both while it has it
    // and after it has lost it.
    const QImage unfocused = Picture();
    FocusOn(grid);
    const QImage focused = Picture();
    const QRect frame = focused.rect();
    for (const QRect &edge :
         {QRect(0, 0, frame.width(), 2), QRect(0, frame.height() - 2, frame.width(), 2),
          QRect(0, 0, 2, frame.height()), QRect(frame.width() - 2, 0, 2, frame.height())})
        EXPECT_TRUE(AllPixels(focused, edge, Selection()));
    const QRect inside = frame.adjusted(2, 2, -2, -2);
    EXPECT_EQ(focused.copy(inside), unfocused.copy(inside)) << "the cells inside stay as they are";

    form->btnNacist->setFocus(Qt::TabFocusReason);
    // The whole picture has to match, so no trace of the frame may stay at the edges.
    EXPECT_EQ(Picture(), unfocused);
}

// Black cells and the map's edge keep their outlines on a dark window
// colour, while the colours of the cells stay.
TEST_F(MapGrid, OnADarkPaletteWallsAndTheMapsEdgeStandOut)
{
    QPalette dark = form->palette();
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    form->setPalette(dark);
    ShowStore({"SX.", "XXC"});
    const QImage picture = Picture();
    // Shows that the window's palette has reached the grid; otherwise the contrast checks below
    // would measure against the wrong background.
    ASSERT_EQ(Background(), 0xFF1E1E1E);
    // The outline colour is read from the picture, at the top left corner of the wall in column 1,
    // and then required of each square below.
    const QRgb outline = picture.pixel(20, 0);
    // Compares brightness on a scale of 0 to 255. The background's grey is 30 and black's is 0, so
    // an outline 64 away from both has a grey of at least 94.
    const auto apart = [](QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)) >= 64; };
    EXPECT_TRUE(apart(outline, Background())) << std::hex << outline;
    EXPECT_TRUE(apart(outline, Black)) << std::hex << outline;
    // A wall is no longer black throughout: its interior stays black while its outline takes the
    // lighter colour.
    for (const auto &[x, y, colour] :
         {std::tuple{0, 0, Lime}, std::tuple{1, 0, Black}, std::tuple{2, 0, Green},
          std::tuple{0, 1, Black}, std::tuple{1, 1, Black}, std::tuple{2, 1, Purple}})
        EXPECT_TRUE(Square(picture, x, y, colour, 20, outline)) << x << ", " << y;
    EXPECT_TRUE(AllPixels(picture, QRect(60, 0, 20, 40), Background()));
}

} // namespace
