#include "platform/draw_grid.h"

#include "platform/application.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <algorithm>

TDrawGrid::TDrawGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    updateScrollBars();
}

void TDrawGrid::SetDefaultColWidth(int width)
{
    change(colWidth_, width, 0);
}

void TDrawGrid::SetDefaultRowHeight(int height)
{
    change(rowHeight_, height, 0);
}

void TDrawGrid::SetGridLineWidth(int width)
{
    change(lineWidth_, width, 0);
}

void TDrawGrid::SetColCount(int count)
{
    change(colCount_, count, 1);
}

void TDrawGrid::SetRowCount(int count)
{
    change(rowCount_, count, 1);
}

int TDrawGrid::LeftCol() const
{
    return horizontalScrollBar()->value();
}

int TDrawGrid::TopRow() const
{
    return verticalScrollBar()->value();
}

void TDrawGrid::SetCellsEnabled(bool enabled)
{
    if (enabled == cellsEnabled_)
        return;
    cellsEnabled_ = enabled;
    update();
}

void TDrawGrid::initStyleOption(QStyleOptionFrame *option) const
{
    QAbstractScrollArea::initStyleOption(option);
    if (!cellsEnabled_) {
        option->state &= ~QStyle::State_Enabled;
        option->palette.setCurrentColorGroup(QPalette::Disabled);
    }
}

// A value below `least` becomes `least`; the same value again changes nothing.
void TDrawGrid::change(int &setting, int value, int least)
{
    value = std::max(least, value);
    if (value == setting)
        return;
    setting = value;
    layoutChanged();
}

void TDrawGrid::layoutChanged()
{
    updateScrollBars();
    Invalidate();
}

void TDrawGrid::Invalidate()
{
    viewport()->update();
}

QRect TDrawGrid::CellRect(int col, int row) const
{
    const QRect client = ClientRect();
    const qint64 left = colLeft(col);
    const qint64 top = rowTop(row);
    if (left > client.right() || top > client.bottom() || left + colWidth_ <= 0 ||
        top + rowHeight_ <= 0)
        return QRect();
    return QRect(static_cast<int>(left), static_cast<int>(top), colWidth_, rowHeight_)
        .intersected(client);
}

// Every cell may draw beyond its own square, so a scroll repaints them all.
void TDrawGrid::scrollContentsBy(int, int)
{
    Invalidate();
}

void TDrawGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Whether the cells fit is worked out against the area inside the frame; a
// bar that shows takes room from the other axis and may bring its bar too.
void TDrawGrid::updateScrollBars()
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QRect inside = contentsRect();
    const qint64 cellsWidth = colLeft(colCount_) - lineWidth_;
    const qint64 cellsHeight = rowTop(rowCount_) - lineWidth_;
    int width = inside.width();
    int height = inside.height();
    bool horizontal = cellsWidth > width;
    bool vertical = cellsHeight > height;
    if (horizontal)
        height -= extent;
    if (cellsHeight > height)
        vertical = true;
    if (vertical)
        width -= extent;
    if (!horizontal && cellsWidth > width) {
        horizontal = true;
        height -= extent;
    }
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bars count cells: they reach as far as the last cell shows whole,
    // and a range that shrinks brings the view back within it.
    const auto setCells = [](QScrollBar &bar, int count, int shown, int size, int line) {
        const int pitch = size + line;
        const int whole = pitch > 0 ? std::max(1, (shown + line) / pitch) : count;
        bar.setRange(0, std::max(0, count - whole));
        bar.setSingleStep(1);
        bar.setPageStep(whole);
    };
    setCells(*horizontalScrollBar(), colCount_, width, colWidth_, lineWidth_);
    setCells(*verticalScrollBar(), rowCount_, height, rowHeight_, lineWidth_);
}

void TDrawGrid::paintEvent(QPaintEvent *event)
{
    const QRect client = ClientRect();
    const QRect dirty = event->rect();
    // The window colour as in an enabled grid, though this one takes no input.
    const QColor window = palette().color(QPalette::Active, QPalette::Base);
    const QColor selection = palette().color(QPalette::Active, QPalette::Highlight);

    QPainter painter(viewport());
    TCanvas canvas(painter);
    canvas_ = &canvas;
    std::exception_ptr failure;
    if (lineWidth_ > 0)
        painter.fillRect(dirty, window);

    const int leftCol = LeftCol();
    const int topRow = TopRow();
    int endCol = leftCol; // one past the last column and row visited
    int endRow = topRow;
    for (int row = topRow; row < rowCount_ && rowTop(row) < client.height(); ++row) {
        endRow = row + 1;
        for (int col = leftCol; col < colCount_ && colLeft(col) < client.width(); ++col) {
            endCol = std::max(endCol, col + 1);
            const QRect cell = CellRect(col, row);
            if (!cell.intersects(dirty))
                continue;
            const bool current = col == 0 && row == 0;
            painter.fillRect(cell, current ? selection : window);
            if (OnDrawCell && !failure) {
                try {
                    OnDrawCell(this, col, row, cell, current ? TGridDrawState{gdSelected} : 0u);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
        }
    }
    const int cellsRight = endCol == leftCol ? 0 : static_cast<int>(colLeft(endCol) - lineWidth_);
    const int cellsBottom = endRow == topRow ? 0 : static_cast<int>(rowTop(endRow) - lineWidth_);
    painter.fillRect(QRect(cellsRight, 0, client.width() - cellsRight, cellsBottom), window);
    painter.fillRect(QRect(0, cellsBottom, client.width(), client.height() - cellsBottom), window);
    canvas_ = nullptr;

    // A box cannot open in the middle of a paint; it opens right after.
    if (failure && Application != nullptr)
        QTimer::singleShot(0, [failure] { Application->HandleException(failure); });
}
