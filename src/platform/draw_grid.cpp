#include "platform/draw_grid.h"

#include "platform/application.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace {
enum : int { FocusFrameWidth = 2, WheelNotch = 120 };

// A fill is dark below half the lightness.
bool isDark(const QColor &colour)
{
    return colour.lightness() < 128;
}
} // namespace

TDrawGrid::TDrawGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // A click gives the focus too, so that the keys then scroll what was clicked.
    setFocusPolicy(Qt::StrongFocus);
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

void TDrawGrid::SetCellSize(int size, const QPoint &anchor)
{
    size = std::max(0, size);
    if (size == colWidth_ && size == rowHeight_)
        return;
    const QRect client = ClientRect();
    const QPoint at(std::clamp(anchor.x(), 0, std::max(0, client.width() - 1)),
                    std::clamp(anchor.y(), 0, std::max(0, client.height() - 1)));
    // The cell under the anchor, and how many cells lie before it in the view.
    const auto cellAt = [](int first, int offset, int pitch) {
        return pitch > 0 ? first + offset / pitch : first;
    };
    const int col = cellAt(LeftCol(), at.x(), colWidth_ + lineWidth_);
    const int row = cellAt(TopRow(), at.y(), rowHeight_ + lineWidth_);
    colWidth_ = size;
    rowHeight_ = size;
    updateScrollBars();
    const int pitch = size + lineWidth_;
    // The bars keep the view within their range.
    horizontalScrollBar()->setValue(pitch > 0 ? col - at.x() / pitch : 0);
    verticalScrollBar()->setValue(pitch > 0 ? row - at.y() / pitch : 0);
    Invalidate();
}

int TDrawGrid::FittingCellSize() const
{
    const QRect inside = contentsRect();
    // count cells and count - 1 lines between them fit the side
    const auto fitting = [this](int side, int count) {
        return std::max(0, (side + lineWidth_) / count - lineWidth_);
    };
    return std::min(fitting(inside.width(), colCount_), fitting(inside.height(), rowCount_));
}

QColor TDrawGrid::OutlineColor() const
{
    const QColor window = palette().color(QPalette::Active, QPalette::Base);
    if (!isDark(window))
        return Qt::black;
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    return QColor((window.red() + text.red()) / 2, (window.green() + text.green()) / 2,
                  (window.blue() + text.blue()) / 2);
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

std::optional<QPoint> TDrawGrid::CellAt(const QPoint &point) const
{
    if (!ClientRect().contains(point))
        return std::nullopt;
    const qint64 col = LeftCol() + point.x() / (colWidth_ + lineWidth_);
    const qint64 row = TopRow() + point.y() / (rowHeight_ + lineWidth_);
    if (col >= colCount_ || row >= rowCount_)
        return std::nullopt;
    return QPoint(static_cast<int>(col), static_cast<int>(row));
}

bool TDrawGrid::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !OnCellHint)
        return QAbstractScrollArea::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const std::optional<QPoint> cell = CellAt(help->pos());
    const QString hint = cell ? OnCellHint(cell->x(), cell->y()) : QString();
    if (hint.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The tip stays while the pointer stays on that cell.
    const QRect square = CellRect(cell->x(), cell->y());
    QToolTip::showText(help->globalPos(), hint, viewport(), square);
    return true;
}

// Every cell may draw beyond its own square, so a scroll repaints them all.
void TDrawGrid::scrollContentsBy(int, int)
{
    Invalidate();
}

// The focus frame lies over the cells, which all repaint.
void TDrawGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    Invalidate();
}

void TDrawGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    Invalidate();
}

void TDrawGrid::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || !OnZoomWheel) {
        zoomWheelRest_ = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    const QPoint angle = event->angleDelta();
    zoomWheelRest_ += angle.y() != 0 ? angle.y() : angle.x();
    const int notches = zoomWheelRest_ / WheelNotch;
    if (notches == 0)
        return;
    zoomWheelRest_ -= notches * WheelNotch;
    // The scroll area hands on the viewport's own event: its place is there.
    OnZoomWheel(notches, event->position().toPoint());
}

// The keys move the scroll bars as their own arrows and groove do, so the
// view stays within the same whole-cell range.
void TDrawGrid::keyPressEvent(QKeyEvent *event)
{
    using Action = QAbstractSlider::SliderAction;
    struct Binding {
        int key;
        Qt::KeyboardModifiers modifiers;
        Qt::Orientations bars;
        Action action;
    };
    const Qt::Orientations both = Qt::Horizontal | Qt::Vertical;
    static const Binding bindings[] = {
        {Qt::Key_Left, Qt::NoModifier, Qt::Horizontal, Action::SliderSingleStepSub},
        {Qt::Key_Right, Qt::NoModifier, Qt::Horizontal, Action::SliderSingleStepAdd},
        {Qt::Key_Up, Qt::NoModifier, Qt::Vertical, Action::SliderSingleStepSub},
        {Qt::Key_Down, Qt::NoModifier, Qt::Vertical, Action::SliderSingleStepAdd},
        {Qt::Key_PageUp, Qt::NoModifier, Qt::Vertical, Action::SliderPageStepSub},
        {Qt::Key_PageDown, Qt::NoModifier, Qt::Vertical, Action::SliderPageStepAdd},
        {Qt::Key_Home, Qt::NoModifier, Qt::Horizontal, Action::SliderToMinimum},
        {Qt::Key_End, Qt::NoModifier, Qt::Horizontal, Action::SliderToMaximum},
        {Qt::Key_Home, Qt::ControlModifier, both, Action::SliderToMinimum},
        {Qt::Key_End, Qt::ControlModifier, both, Action::SliderToMaximum},
    };
    // The keypad's keys scroll as the others do.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    for (const Binding &binding : bindings) {
        if (binding.key != event->key() || binding.modifiers != modifiers)
            continue;
        if (binding.bars & Qt::Horizontal)
            horizontalScrollBar()->triggerAction(binding.action);
        if (binding.bars & Qt::Vertical)
            verticalScrollBar()->triggerAction(binding.action);
        return;
    }
    // Not the scroll area's own handling, which would take these keys with
    // any modifiers: the window may have uses for them.
    QWidget::keyPressEvent(event);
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
    // All the cells, wherever the view stands.
    const qint64 cellsWidth = qint64{colCount_} * (colWidth_ + lineWidth_) - lineWidth_;
    const qint64 cellsHeight = qint64{rowCount_} * (rowHeight_ + lineWidth_) - lineWidth_;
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
    // The window colour as in an enabled grid, though its cells take no input.
    const QColor window = palette().color(QPalette::Active, QPalette::Base);
    const QColor selection = palette().color(QPalette::Active, QPalette::Highlight);
    // A grid whose cells take no input has no current cell to show.
    const bool showsCurrent = cellsEnabled_;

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
            painter.fillRect(cell, current && showsCurrent ? selection : window);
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
    // Shown after a click too: no current cell tells of the focus otherwise.
    // Solid and two pixels wide, where a style's dotted line would vanish
    // among the cells.
    if (hasFocus()) {
        const QRegion frame =
            QRegion(client) - QRegion(client.adjusted(FocusFrameWidth, FocusFrameWidth,
                                                      -FocusFrameWidth, -FocusFrameWidth));
        for (const QRect &part : frame)
            painter.fillRect(part, selection);
    }

    // A box cannot open in the middle of a paint; it opens right after.
    if (failure && Application != nullptr)
        QTimer::singleShot(0, [failure] { Application->HandleException(failure); });
}
