/*
 * Answers queries about one panel by reading the bar afresh each time through a guarded pointer
 * and a fixed index, so no text or geometry is cached here.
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
    // The pointer turns null when the bar is destroyed, which this object may outlive.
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

QString TStatusPanelAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return QString();
    return bar_->PanelText(index_);
}

QRect TStatusPanelAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const QRect area = bar_->PanelRect(index_);
    // Qt expects screen coordinates: an area at (50, 2) in a bar at (100, 700) starts at (150,
    // 702).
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
