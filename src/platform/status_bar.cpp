/*
 * Paints a row of text panels along its parent's bottom edge; the last panel shares its room
 * between its own text, a progress text, a progress bar and the size grip. Rectangles are worked
 * out afresh on each call, in one direction: the grip limits the progress bar, the bar limits the
 * progress text, and both limit the panel's own text. Painting, elision and tooltips ask the same
 * methods, so they agree on what is where. Grip and progress bar are child widgets with a geometry
 * of their own, which has to be set again when the size, the font, the panels or the grip's
 * visibility change.
 */
#include "platform/status_bar.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <qdrawutil.h>

namespace {
enum : int {
    PanelGap = 2,
    TextMargin = 3,
    DefaultHeight = 19,
    BorderWidth = 1,
    // The progress bar keeps this much clear of the panel's border and the grip.
    ProgressMargin = 2,
};
// The progress bar's width per pixel of text height: 100 pixels beside a text
// 14 pixels high (a 9-point font at 96 dpi), growing with the font.
constexpr double ProgressWidthPerTextHeight = 100.0 / 14.0;

// The width `text` takes drawn whole: rounded up, since an elision to a width
// rounded down shortens a text that would have fitted.
int WholeWidth(const QWidget &widget, const QString &text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(widget.font()).horizontalAdvance(text)));
}
} // namespace

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent)
{
    grip_ = new QSizeGrip(this);
    // The grip hides in a maximized window, which gives its room back.
    grip_->installEventFilter(this);
    progressBar_ = new QProgressBar(this);
    // Whole percent: a screen reader hears of a change at most a hundred times.
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->setFocusPolicy(Qt::NoFocus);
    progressBar_->hide();
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(DefaultHeight);
    // The parent's resizes are seen through this filter, since the bar is placed by hand and no
    // layout moves it.
    if (parent != nullptr)
        parent->installEventFilter(this);
    alignToParent();
}

void TStatusBar::SetHeight(int height)
{
    setFixedHeight(height);
    // The new height moves the top edge; without this the bar would keep its old top and leave the
    // parent's bottom edge.
    alignToParent();
}

// The new panel becomes the last one: it takes the rest of the bar whatever its `width`, while the
// panel before it falls back to its own width. The progress bar moves along to the new last panel.
void TStatusBar::AddPanel(int width)
{
    panels_.push_back(Panel{width, QString(), QString()});
    placeProgressBar();
    update();
}

void TStatusBar::SetPanelText(int index, const QString &text)
{
    Panel &panel = panels_.at(index);
    if (panel.text == text)
        return;
    // Stored before the notifications below, so that a handler or a screen reader asking back gets
    // the new text. Repainting the panel's rectangle is enough even for the last panel, whose
    // progress text may change its form or place to make room, as that text lies inside it.
    panel.text = text;
    update(PanelRect(index));
    // A screen reader reads the new text out, as it would a label's.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
    if (OnPanelTextChange)
        OnPanelTextChange(index);
}

// Both corners belong to a QRect, so a first panel 100 wide covers x 0 to 98 and the next starts
// at 100. The last panel runs to the bar's end instead: in a bar 400 wide its right edge is 398.
QRect TStatusBar::PanelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += panels_[i].width;
    const bool last = index + 1 == PanelCount();
    const int right = last ? width() : left + panels_[index].width;
    return QRect(QPoint(left, PanelGap), QPoint(right - PanelGap, height() - 1));
}

// Worked out from the bar's size, so that it holds before the bar first shows.
QRect TStatusBar::gripRect() const
{
    const QSize size = grip_->sizeHint().boundedTo(QSize(height(), height()));
    return QRect(QPoint(width() - size.width(), height() - size.height()), size);
}

// The last x that content of the last panel may use, `margin` clear of the border and of the grip.
// In a bar 400 wide with a grip 13 wide, the grip starts at 387, and a margin of 3 gives 383;
// without the grip it gives 395.
int TStatusBar::lastPanelEnd(int margin) const
{
    int end = PanelRect(PanelCount() - 1).right() - margin;
    // Asks whether the grip would show within the bar, which also holds while the window itself is
    // not shown yet.
    if (grip_->isVisibleTo(this))
        end = std::min(end, gripRect().left() - 1 - margin);
    return end;
}

// Must not be used by ProgressRect() or progressTextPlace(), as it calls both for the last panel
// and the calls would never end.
QRect TStatusBar::PanelTextRect(int index) const
{
    QRect area = PanelRect(index).adjusted(TextMargin, 0, -TextMargin, 0);
    if (index + 1 == PanelCount()) {
        int right = lastPanelEnd(TextMargin);
        const QRect progress = ProgressRect();
        if (!progress.isEmpty())
            right = std::min(right, progress.left() - 1 - TextMargin);
        const QRect progressText = ProgressTextRect();
        if (!progressText.isEmpty())
            right = std::min(right, progressText.left() - 1 - 2 * TextMargin);
        // With no room left the right edge stops one short of the left one, which is a width of 0
        // and never a negative one.
        area.setRight(std::max(area.left() - 1, right));
    }
    return area;
}

QString TStatusBar::ShownPanelText(int index) const
{
    return fontMetrics().elidedText(PanelText(index), Qt::ElideMiddle,
                                    std::max(0, PanelTextRect(index).width()));
}

// The standard tip is the whole text, if the panel shows it shortened, then the note on a line of
// its own; a text shown whole adds nothing. The handler has the last word, and is asked even when
// the standard tip is empty.
QString TStatusBar::PanelToolTip(int index) const
{
    const QString whole = ShownPanelText(index) == PanelText(index) ? QString() : PanelText(index);
    const QString &note = PanelNote(index);
    const QString standard =
        note.isEmpty() || whole.isEmpty() ? whole + note : whole + QLatin1Char('\n') + note;
    return OnPanelToolTip ? OnPanelToolTip(index, standard) : standard;
}

// A negative index takes the bar out of the tab order. An index past the last panel is accepted
// here, so the users of focusPanel_ check it against PanelCount() first.
void TStatusBar::SetFocusPanel(int index)
{
    focusPanel_ = index;
    setFocusPolicy(index >= 0 ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void TStatusBar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TStatusBar::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TStatusBar::contextMenuEvent(QContextMenuEvent *event)
{
    if (!OnPanelContextMenu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // A menu asked for by key belongs to the focused panel, wherever the pointer is, and opens at
    // that panel's centre.
    if (event->reason() == QContextMenuEvent::Keyboard && focusPanel_ >= 0 &&
        focusPanel_ < PanelCount()) {
        OnPanelContextMenu(focusPanel_, mapToGlobal(PanelRect(focusPanel_).center()));
        return;
    }
    for (int i = 0; i < PanelCount(); ++i) {
        if (PanelRect(i).contains(event->pos())) {
            OnPanelContextMenu(i, event->globalPos());
            return;
        }
    }
    QWidget::contextMenuEvent(event);
}

// Needs no repaint, unlike a new text: the note is not painted, and PanelToolTip() reads it when a
// tip is asked for.
void TStatusBar::SetPanelNote(int index, const QString &note)
{
    Panel &panel = panels_.at(index);
    if (panel.note == note)
        return;
    panel.note = note;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void TStatusBar::SetProgressName(const QString &name)
{
    progressBar_->setAccessibleName(name);
}

void TStatusBar::ShowProgress(int permille)
{
    // Asked before progress_ changes below, or the first showing would pass for a later one and
    // the bar would not be placed.
    const bool wasShown = ProgressShown();
    if (busy_) {
        busy_ = false;
        progressBar_->setRange(0, 100);
    }
    progress_ = std::clamp(permille, 0, 1000);
    // Whole division rounds down, so 999 permille shows as 99 percent and only 1000 fills the bar.
    progressBar_->setValue(progress_ / 10);
    if (wasShown)
        return;
    placeProgressBar();
    // The last panel's text now ends before the bar.
    if (PanelCount() > 0)
        update(PanelRect(PanelCount() - 1));
}

void TStatusBar::ShowActivity()
{
    if (ProgressBusy())
        return;
    const bool wasShown = ProgressShown();
    busy_ = true;
    progress_ = 0;
    // A range of none is Qt's sign of work whose end is not known.
    progressBar_->setRange(0, 0);
    if (wasShown)
        return;
    placeProgressBar();
    if (PanelCount() > 0)
        update(PanelRect(PanelCount() - 1));
}

void TStatusBar::HideProgress()
{
    if (!ProgressShown())
        return;
    // Lies outside the 0 to 1000 that ShowProgress() stores. The texts and the tooltip go too, so
    // the next piece of work has to set its own.
    progress_ = -1;
    busy_ = false;
    progressText_.clear();
    shorterProgressTexts_.clear();
    progressBar_->setToolTip(QString());
    progressBar_->hide();
    // The next showing starts afresh, whatever value it brings.
    progressBar_->setRange(0, 100);
    progressBar_->reset();
    if (PanelCount() > 0)
        update(PanelRect(PanelCount() - 1));
}

void TStatusBar::SetProgressText(const QString &text, const QStringList &shorter)
{
    if (text == progressText_ && shorter == shorterProgressTexts_)
        return;
    progressText_ = text;
    shorterProgressTexts_ = shorter;
    if (PanelCount() > 0)
        update(PanelRect(PanelCount() - 1));
}

// Picks the first form, from the full text to the last of the shorter ones, that leaves the
// panel's own text whole. With the bar starting at x 284 and the panel's text at 3, the right end
// is 280 and the room 278; an own text 150 wide takes 156 with its margins, so a form up to 122
// wide fits.
TStatusBar::ProgressTextPlace TStatusBar::progressTextPlace() const
{
    const QRect progress = ProgressRect();
    if (progress.isEmpty() || progressText_.isEmpty())
        return {};
    const int last = PanelCount() - 1;
    const QRect panel = PanelRect(last).adjusted(TextMargin, 0, -TextMargin, 0);
    const int right = progress.left() - 1 - TextMargin;
    const int room = right - panel.left() + 1;
    const auto placed = [&](const QString &text, int width) {
        return ProgressTextPlace{text,
                                 QRect(right - width + 1, panel.top(), width, panel.height())};
    };
    const QString &own = PanelText(last);
    // The two margins are the gap PanelTextRect() keeps before the progress text; the two must
    // match, or an own text counted as fitting would be shortened.
    const int ownWidth = own.isEmpty() ? 0 : WholeWidth(*this, own) + 2 * TextMargin;
    QStringList forms{progressText_};
    forms += shorterProgressTexts_;
    for (const QString &form : forms) {
        const int width = WholeWidth(*this, form);
        if (ownWidth + width <= room)
            return placed(form, width);
    }
    // No form fits beside the whole text: the last one gets at most half the room and both texts
    // may be shortened. Of a room of 278 it takes up to 139, which leaves 133 for the own text
    // after the gap of 6.
    const int width = std::min(WholeWidth(*this, forms.back()), room / 2);
    if (width <= 0)
        return {};
    return placed(forms.back(), width);
}

QString TStatusBar::ShownProgressText() const
{
    const ProgressTextPlace place = progressTextPlace();
    return place.rect.isEmpty()
               ? QString()
               : fontMetrics().elidedText(place.text, Qt::ElideRight, place.rect.width());
}

QRect TStatusBar::ProgressTextRect() const
{
    return progressTextPlace().rect;
}

void TStatusBar::SetProgressToolTip(const QString &tip)
{
    progressBar_->setToolTip(tip);
}

QString TStatusBar::ProgressToolTip() const
{
    return progressBar_->toolTip();
}

// Right-aligned before the grip, and narrowed when the panel has less room than wanted. A text
// height of 14 asks for 100 pixels and one of 21 for 150; a content end of 383 then puts the 100
// pixels at x 284 to 383. Empty when nothing is to be shown.
QRect TStatusBar::ProgressRect() const
{
    if (!ProgressShown() || PanelCount() == 0)
        return QRect();
    const int inset = BorderWidth + ProgressMargin;
    const QRect panel = PanelRect(PanelCount() - 1).adjusted(inset, inset, 0, -inset);
    const int right = lastPanelEnd(inset);
    const int wanted =
        static_cast<int>(std::lround(ProgressWidthPerTextHeight * fontMetrics().height()));
    const int room = right - panel.left() + 1;
    const int width = std::min(wanted, room);
    if (width <= 0 || panel.height() <= 0)
        return QRect();
    return QRect(right - width + 1, panel.top(), width, panel.height());
}

void TStatusBar::placeProgressBar()
{
    if (!ProgressShown())
        return;
    const QRect area = ProgressRect();
    progressBar_->setGeometry(area);
    // A panel too narrow for any bar shows none rather than one of no size.
    progressBar_->setVisible(!area.isEmpty());
}

bool TStatusBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Tried before the panels, since it lies inside the last one, whose tip would otherwise
        // cover it. Without a progress tip the panel's own is shown there.
        const QRect progressText = ProgressTextRect();
        if (progressText.contains(help->pos()) && !ProgressToolTip().isEmpty()) {
            QToolTip::showText(help->globalPos(), ProgressToolTip(), this, progressText);
            return true;
        }
        for (int i = 0; i < PanelCount(); ++i) {
            const QRect area = PanelRect(i);
            if (!area.contains(help->pos()))
                continue;
            const QString tip = PanelToolTip(i);
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, this, area);
                return true;
            }
            break;
        }
        // Takes away a tip left from another panel. The ignored event goes on to the parent
        // widget.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    case QEvent::FontChange:
        // The bar's wanted width follows the text height.
        placeProgressBar();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        alignToParent();
    // The grip's room passes to or from the last panel's content, so the bar moves and both texts
    // are laid out anew.
    if (watched == grip_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        placeProgressBar();
        if (PanelCount() > 0)
            update(PanelRect(PanelCount() - 1));
    }
    return QWidget::eventFilter(watched, event);
}

void TStatusBar::alignToParent()
{
    if (const QWidget *parent = parentWidget())
        setGeometry(0, parent->height() - height(), parent->width(), height());
}

void TStatusBar::resizeEvent(QResizeEvent *)
{
    grip_->setGeometry(gripRect());
    placeProgressBar();
}

void TStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        qDrawShadePanel(&painter, PanelRect(i), palette(), true, BorderWidth);
        painter.drawText(PanelTextRect(i), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         ShownPanelText(i));
    }
    // With the focus, a frame inside the panel that has it, as a list's
    // current item has.
    if (hasFocus() && focusPanel_ >= 0 && focusPanel_ < PanelCount()) {
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        frame.rect =
            PanelRect(focusPanel_)
                .adjusted(BorderWidth + 1, BorderWidth + 1, -BorderWidth - 1, -BorderWidth - 1);
        frame.backgroundColor = palette().color(backgroundRole());
        // Some styles draw it only after a key moved the focus; nothing else
        // here tells of the focus.
        frame.state |= QStyle::State_KeyboardFocusChange;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }
    // Drawn after the panels, whose shading would otherwise lie over it.
    const QRect progressText = ProgressTextRect();
    if (!progressText.isEmpty())
        painter.drawText(progressText, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         ShownProgressText());
}
