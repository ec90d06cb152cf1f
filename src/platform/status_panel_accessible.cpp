/*
 * Answers assistive technology's questions about one panel by asking the bar afresh on each call,
 * keeping only a guarded pointer and an index. Text, area and state go through isValid() before
 * reading the panel.
 */
#include "platform/status_panel_accessible.h"

#include "platform/status_bar.h"

#include <QWidget>

TStatusPanelAccessible::TStatusPanelAccessible(TStatusBar *bar, int index)
    : bar_(bar), index_(index)
{
}

bool TStatusPanelAccessible::isValid() const
{
    // The QPointer turns null once the bar is destroyed; an index past the count would make
    // PanelText() throw.
    return bar_ != nullptr && index_ < bar_->PanelCount();
}

QWindow *TStatusPanelAccessible::window() const
{
    return bar_ != nullptr ? bar_->window()->windowHandle() : nullptr;
}

QAccessibleInterface *TStatusPanelAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(bar_.data());
}

// Text "Ready" with note "2 left" gives the name "Ready; 2 left".
QString TStatusPanelAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return QString();
    // The note is read with the text: it says what the text leaves out.
    if (t == QAccessible::Name)
        return bar_->PanelNote(index_).isEmpty()
                   ? bar_->PanelText(index_)
                   : bar_->PanelText(index_) + QStringLiteral("; ") + bar_->PanelNote(index_);
    if (t == QAccessible::Description)
        return bar_->PanelNote(index_);
    return QString();
}

QRect TStatusPanelAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const QRect area = bar_->PanelRect(index_);
    // Accessible rectangles are in screen coordinates, so the corner is mapped.
    return QRect(bar_->mapToGlobal(area.topLeft()), area.size());
}

QAccessible::State TStatusPanelAccessible::state() const
{
    QAccessible::State state;
    state.readOnly = true;
    if (!isValid() || !bar_->isVisible())
        state.invisible = true;
    return state;
}
