#include "platform/draw_grid.h"

#include "platform/application.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <climits>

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
    if (colLeft(col) > client.right() || rowTop(row) > client.bottom())
        return QRect();
    return QRect(static_cast<int>(colLeft(col)), static_cast<int>(rowTop(row)), colWidth_,
                 rowHeight_)
        .intersected(client);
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
    // The bars cannot be used; their ranges only tell how much lies beyond.
    const auto beyond = [](qint64 cells, int shown) {
        return static_cast<int>(std::clamp<qint64>(cells - shown, 0, INT_MAX));
    };
    horizontalScrollBar()->setRange(0, beyond(cellsWidth, width));
    horizontalScrollBar()->setPageStep(std::max(1, width));
    verticalScrollBar()->setRange(0, beyond(cellsHeight, height));
    verticalScrollBar()->setPageStep(std::max(1, height));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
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

    int visitedCols = 0;
    int visitedRows = 0;
    for (int row = 0; row < rowCount_ && rowTop(row) < client.height(); ++row) {
        visitedRows = row + 1;
        for (int col = 0; col < colCount_ && colLeft(col) < client.width(); ++col) {
            visitedCols = std::max(visitedCols, col + 1);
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
    const int cellsRight =
        visitedCols == 0 ? 0 : static_cast<int>(colLeft(visitedCols) - lineWidth_);
    const int cellsBottom =
        visitedRows == 0 ? 0 : static_cast<int>(rowTop(visitedRows) - lineWidth_);
    painter.fillRect(QRect(cellsRight, 0, client.width() - cellsRight, cellsBottom), window);
    painter.fillRect(QRect(0, cellsBottom, client.width(), client.height() - cellsBottom), window);
    canvas_ = nullptr;

    // A box cannot open in the middle of a paint; it opens right after.
    if (failure && Application != nullptr)
        QTimer::singleShot(0, [failure] { Application->HandleException(failure); });
}
