// The draw grid from the keyboard: taking the focus by Tab or a click,
// showing it, and the keys that scroll by whole cells.

#include "platform/draw_grid.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Pitch is the distance from one cell's left edge to the next one's: 20 pixels of cell and 1 of
// line make 21.
enum : int { Cells = 60, CellSize = 20, Line = 1, Pitch = CellSize + Line };

// The window owns the button and the grid as their parent, so it has to be declared before them:
// their initialisers already take its address.
class DrawGridKeys : public testing::Test {
protected:
    // The button is made before the grid and gets the focus here, so a single Tab leads to the
    // grid. Activating the window and running the events matters, as QApplication::focusWidget()
    // answers only for an active window.
    DrawGridKeys()
    {
        window.resize(260, 240);
        button->setGeometry(8, 8, 100, 25);
        grid->setGeometry(0, 40, 260, 200);
        grid->SetDefaultColWidth(CellSize);
        grid->SetDefaultRowHeight(CellSize);
        grid->SetGridLineWidth(Line);
        grid->SetColCount(Cells);
        grid->SetRowCount(Cells);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        button->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    // Whole cells the client area shows across and down.
    int WholeCols() const { return (grid->ClientRect().width() + Line) / Pitch; }
    // The last whole cell needs no line after it, so n cells take n * 21 - 1 pixels. Adding the
    // line first makes the division exact: 104 pixels give 105 / 21 = 5 cells, 103 give 4.
    int WholeRows() const { return (grid->ClientRect().height() + Line) / Pitch; }

    // Only the viewport is grabbed, so a change in the scroll bars does not show in the picture.
    QImage Picture() const { return grid->viewport()->grab().toImage(); }

    QWidget window;
    QPushButton *button = new QPushButton("OK", &window);
    TDrawGrid *grid = new TDrawGrid(&window);
};

struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int times = 1;
};

// Both are negative so that they cannot be mistaken for a real column or row, which count from 0.
enum : int { Last = -1, Page = -2 }; // positions that depend on the view's size

struct KeyCase {
    const char *what;
    std::vector<Press> presses;
    int leftCol;
    int topRow;
};

const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;

TEST_F(DrawGridKeys, KeysScrollByWholeCellsWithinTheBarsRange)
{
    // The greatest first column that still fills the view: with 11 whole columns it is 60 - 11 =
    // 49, and columns 49 to 59 show.
    const int lastCol = Cells - WholeCols();
    const int lastRow = Cells - WholeRows();
    // With pages of three rows or more, a Page Down cannot pass for one or two steps of Down.
    ASSERT_GT(WholeRows(), 2);
    ASSERT_EQ(grid->horizontalScrollBar()->maximum(), lastCol);
    ASSERT_EQ(grid->verticalScrollBar()->maximum(), lastRow);

    // An empty {} for the modifiers means none and lets the repeat count follow. Plain Home and
    // End change the column alone, and with Ctrl they change the row too. Sixty presses of Page
    // Down reach the end whatever the page's size, since there are 60 rows.
    const KeyCase cases[] = {
        {"Right", {{Qt::Key_Right}}, 1, 0},
        {"Right 3 times, Left", {{Qt::Key_Right, {}, 3}, {Qt::Key_Left}}, 2, 0},
        {"Left at the first column", {{Qt::Key_Left}}, 0, 0},
        {"Down", {{Qt::Key_Down}}, 0, 1},
        {"Down, Up twice", {{Qt::Key_Down}, {Qt::Key_Up, {}, 2}}, 0, 0},
        {"keypad Right", {{Qt::Key_Right, Qt::KeypadModifier}}, 1, 0},
        {"Page Down", {{Qt::Key_PageDown}}, 0, Page},
        {"Page Down twice, Page Up", {{Qt::Key_PageDown, {}, 2}, {Qt::Key_PageUp}}, 0, Page},
        {"Page Down past the end", {{Qt::Key_PageDown, {}, Cells}}, 0, Last},
        {"End", {{Qt::Key_End}}, Last, 0},
        {"End, Right", {{Qt::Key_End}, {Qt::Key_Right}}, Last, 0},
        {"Right 5, Down 5, Home",
         {{Qt::Key_Right, {}, 5}, {Qt::Key_Down, {}, 5}, {Qt::Key_Home}},
         0,
         5},
        {"Down 5, End", {{Qt::Key_Down, {}, 5}, {Qt::Key_End}}, Last, 5},
        {"Ctrl+End", {{Qt::Key_End, Ctrl}}, Last, Last},
        {"Ctrl+End, Down, Right",
         {{Qt::Key_End, Ctrl}, {Qt::Key_Down}, {Qt::Key_Right}},
         Last,
         Last},
        {"Ctrl+End, Ctrl+Home", {{Qt::Key_End, Ctrl}, {Qt::Key_Home, Ctrl}}, 0, 0},
        {"Ctrl+End, Home", {{Qt::Key_End, Ctrl}, {Qt::Key_Home}}, 0, Last},
        {"Shift+Right and Ctrl+Down are not the grid's",
         {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Down, Ctrl}},
         0,
         0},
    };
    const auto place = [](int cell, int last, int page) {
        return cell == Last ? last : cell == Page ? page : cell;
    };
    for (const KeyCase &keys : cases) {
        SCOPED_TRACE(keys.what);
        // One grid serves all the cases, so each has to start again from the first cell.
        grid->horizontalScrollBar()->setValue(0);
        grid->verticalScrollBar()->setValue(0);
        for (const Press &press : keys.presses) {
            for (int i = 0; i < press.times; ++i)
                QTest::keyClick(grid, press.key, press.modifiers);
        }
        EXPECT_EQ(grid->LeftCol(), place(keys.leftCol, lastCol, WholeCols()));
        EXPECT_EQ(grid->TopRow(), place(keys.topRow, lastRow, WholeRows()));
    }

    // At the far corner the last cell shows whole and the cells end at it.
    QTest::keyClick(grid, Qt::Key_End, Ctrl);
    const QRect corner = grid->CellRect(Cells - 1, Cells - 1);
    EXPECT_EQ(corner.size(), QSize(CellSize, CellSize));
    EXPECT_TRUE(grid->ClientRect().contains(corner));
    // The next cell would end exactly one pitch after this one, so an end beyond the client area
    // means that no further whole cell would fit.
    EXPECT_GT(corner.right() + Pitch, grid->ClientRect().right()) << "no cell's room is left over";
}

TEST_F(DrawGridKeys, KeysTheGridDoesNotUsePassToTheWindow)
{
    // The events are built by hand because keyClick does not tell whether a key was accepted. Qt
    // offers a refused key to the parent as well, so it stays unaccepted only if the plain window
    // does not take it either.
    for (const Press &press :
         {Press{Qt::Key_A}, Press{Qt::Key_Right, Qt::AltModifier}, Press{Qt::Key_PageDown, Ctrl},
          Press{Qt::Key_Home, Qt::ShiftModifier}}) {
        QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers);
        QApplication::sendEvent(grid, &event);
        EXPECT_FALSE(event.isAccepted()) << press.key;
    }
    QKeyEvent taken(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(grid, &taken);
    EXPECT_TRUE(taken.isAccepted());
    EXPECT_EQ(grid->LeftCol(), 1);
}

TEST_F(DrawGridKeys, TabBringsTheFocusToTheGridWhoseKeysThenScrollIt)
{
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // The key goes to whichever widget has the focus, not to the grid by name, so this fails if
    // Tab stops anywhere that does not scroll the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(grid->TopRow(), 1);
    // The button and the grid are the two stops in the window, so the next Tab wraps round to the
    // button.
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button) << "and on again";
    QTest::keyClick(&window, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
}

TEST_F(DrawGridKeys, ShowsTheFocusAndAClickGivesItWithoutMovingTheView)
{
    const QImage unfocused = Picture();

    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(grid->hasFocus());
    QApplication::processEvents();
    const QImage focused = Picture();
    const QPoint middle(focused.width() / 2, focused.height() / 2);
    EXPECT_EQ(focused.pixel(middle), unfocused.pixel(middle)) << "the cells stay as they are";
    // Counts the columns in which either of the top two pixel rows changed, so the frame may lie
    // in either row.
    int marked = 0;
    for (int x = 0; x < focused.width(); ++x)
        marked += focused.pixel(x, 0) != unfocused.pixel(x, 0) ||
                  focused.pixel(x, 1) != unfocused.pixel(x, 1);
    EXPECT_GT(marked, focused.width() / 2) << "a frame along the top edge";

    button->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(Picture(), unfocused);

    // The viewport receives the mouse in a scroll area. With a pitch of 21, the point (50, 50)
    // lies in column 2 and row 2, so a view that jumped to the clicked cell would no longer start
    // at 0.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->LeftCol(), 0);
    EXPECT_EQ(grid->TopRow(), 0);
    EXPECT_EQ(Picture(), focused) << "the same frame after a click";
}

} // namespace
