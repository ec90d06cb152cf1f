/*
 * Presents a status bar's panels and its child widgets to Qt as one list of children. Install()
 * registers a factory that builds the interface for a TStatusBar; child() then makes a panel's
 * interface on first request and keeps its id in panelIds_. indexOfChild() searches those ids, and
 * the destructor uses them to remove the interfaces from Qt's cache.
 */
#include "platform/status_bar_accessible.h"

#include "platform/status_bar.h"
#include "platform/status_panel_accessible.h"

namespace {

QAccessibleInterface *statusBarFactory(const QString &, QObject *object)
{
    if (auto *bar = dynamic_cast<TStatusBar *>(object))
        return new TStatusBarAccessible(bar);
    return nullptr;
}

} // namespace

TStatusBarAccessible::TStatusBarAccessible(TStatusBar *bar)
    : QAccessibleWidget(bar, QAccessible::StatusBar)
{
}

TStatusBarAccessible::~TStatusBarAccessible()
{
    for (const QAccessible::Id id : panelIds_) {
        // An id of 0 marks a slot whose panel was never asked for.
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
}

void TStatusBarAccessible::Install()
{
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(statusBarFactory), true);
}

TStatusBar *TStatusBarAccessible::bar() const
{
    return static_cast<TStatusBar *>(widget());
}

int TStatusBarAccessible::panelCount() const
{
    // Once the widget is gone bar() is null, so this must not reach PanelCount().
    return isValid() ? bar()->PanelCount() : 0;
}

int TStatusBarAccessible::childCount() const
{
    return panelCount() + QAccessibleWidget::childCount();
}

QAccessibleInterface *TStatusBarAccessible::child(int index) const
{
    const int panels = panelCount();
    if (index < 0)
        return nullptr;
    // With three panels, index 4 becomes widget child 1.
    if (index >= panels)
        return QAccessibleWidget::child(index - panels);
    if (panelIds_.size() <= static_cast<std::size_t>(index))
        panelIds_.resize(static_cast<std::size_t>(index) + 1, 0);
    QAccessible::Id &id = panelIds_[static_cast<std::size_t>(index)];
    // Registering just once keeps the pointer stable, which indexOfChild() relies on when
    // comparing.
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(new TStatusPanelAccessible(bar(), index));
    return QAccessible::accessibleInterface(id);
}

int TStatusBarAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (std::size_t i = 0; i < panelIds_.size(); ++i) {
        if (panelIds_[i] != 0 && QAccessible::accessibleInterface(panelIds_[i]) == child)
            return static_cast<int>(i);
    }
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : panelCount() + widgetIndex;
}
