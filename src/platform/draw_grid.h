#pragma once

#include "platform/canvas.h"

#include <QAbstractScrollArea>
#include <functional>
#include <optional>

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0 };
using TGridDrawState = unsigned;

// A grid of equal cells that its owner draws. For each cell it paints, the
// grid first fills the cell (with the window colour, or, while its cells are
// enabled, the selection colour for the current cell (0, 0)) and then calls
// OnDrawCell. Rows are visited
// from the top row shown while their top edge lies inside the client area,
// columns from the left column shown while their left edge does; the area
// right of and below the visited cells is filled with the window colour.
// A scroll bar shows on each axis whose cells do not fit; the bars, the
// wheel and the keys scroll by whole cells, the top-left cell shown being the
// one the bars point at, as far as the last cell shows whole.
//
// The grid takes the focus by Tab or a click (a click selects no cell) and
// shows it with a frame two pixels wide in the selection colour just inside
// its border. With the
// focus, the arrow keys scroll by one cell, Page Up and Page Down by a page
// of whole cells up or down, Home and End to the first and the last column
// (the start and the end of the rows, as on a line of text), Ctrl+Home and
// Ctrl+End to the top-left and the bottom-right corner. Other keys, and
// these with other modifiers, pass on to the window. The wheel turned with
// Ctrl held goes to OnZoomWheel instead of scrolling, where there is one.
class TDrawGrid : public QAbstractScrollArea {
public:
    using DrawCellHandler = std::function<void(QObject *Sender, int ACol, int ARow,
                                               const QRect &Rect, TGridDrawState State)>;

    explicit TDrawGrid(QWidget *parent);

    int DefaultColWidth() const { return colWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return lineWidth_; }
    void SetGridLineWidth(int width);
    // Sets the width and the height of the cells at once; the cell under
    // `anchor` (client coordinates) stays under it as far as the view can
    // scroll by whole cells.
    void SetCellSize(int size, const QPoint &anchor);
    // The largest cell size at which every column and row shows without
    // scroll bars; at least 0.
    int FittingCellSize() const;

    // Counts below 1 become 1; the same count again changes nothing.
    int ColCount() const { return colCount_; }
    void SetColCount(int count);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);

    // The first column and row shown.
    int LeftCol() const;
    int TopRow() const;

    // A grid whose cells are disabled shows its frame as a disabled control's,
    // while its scroll bars and the wheel still work.
    bool CellsEnabled() const { return cellsEnabled_; }
    void SetCellsEnabled(bool enabled);

    DrawCellHandler OnDrawCell;
    // The wheel turned with Ctrl held over the cells: whole notches, away
    // from the user positive, and the pointer in client coordinates.
    std::function<void(int notches, const QPoint &at)> OnZoomWheel;

    // A colour for lines along the cells that stands out from the window
    // colour: black on a light one, and on a dark one a grey halfway to the
    // text colour, so that black cells keep their edges there too.
    QColor OutlineColor() const;

    // The canvas of the paint in progress; null outside painting.
    TCanvas *Canvas() const { return canvas_; }
    // A cell's square in client coordinates at the current scroll position,
    // cut at the client area's edges; empty for a cell outside it.
    QRect CellRect(int col, int row) const;
    // The area the cells are shown in, inside the frame and the scroll bars.
    QRect ClientRect() const { return viewport()->rect(); }

    // Marks the whole grid for repainting at the next paint handling.
    void Invalidate();

    // The column (x) and row (y) of the cell at `point` in client
    // coordinates; none outside the cells.
    std::optional<QPoint> CellAt(const QPoint &point) const;
    // The tooltip over a cell, asked when the pointer rests on it; empty for
    // none.
    std::function<QString(int col, int row)> OnCellHint;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void initStyleOption(QStyleOptionFrame *option) const override;
    bool viewportEvent(QEvent *event) override;

private:
    // Positions of cells far beyond the client area do not fit an int.
    qint64 colLeft(int col) const { return (qint64{col} - LeftCol()) * (colWidth_ + lineWidth_); }
    qint64 rowTop(int row) const { return (qint64{row} - TopRow()) * (rowHeight_ + lineWidth_); }
    void change(int &setting, int value, int least);
    void layoutChanged();
    void updateScrollBars();

    int colWidth_ = 64;
    int rowHeight_ = 24;
    int lineWidth_ = 1;
    int colCount_ = 5;
    int rowCount_ = 5;
    bool cellsEnabled_ = true;
    int zoomWheelRest_ = 0; // a touchpad's turn short of a notch
    TCanvas *canvas_ = nullptr;
};
