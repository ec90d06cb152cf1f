#include "platform/modal_window.h"

#include "platform/application.h"

#include <QApplication>
#include <QScreen>
#include <algorithm>

void PlaceOnScreenOf(QWidget &window, const QWidget *reference, int topShareDivisor)
{
    const QScreen *screen = reference != nullptr ? reference->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window.frameGeometry().size();
    const int freeWidth = std::max(0, area.width() - size.width());
    const int freeHeight = std::max(0, area.height() - size.height());
    window.move(area.left() + freeWidth / 2, area.top() + freeHeight / topShareDivisor);
}

ModalSession::ModalSession()
    : active_(QApplication::activeWindow()), focus_(QApplication::focusWidget())
{
}

ModalSession::~ModalSession()
{
    if (active_ != nullptr)
        active_->activateWindow();
    if (focus_ != nullptr)
        focus_->setFocus(Qt::OtherFocusReason);
    // The window's own loop has just handled every message.
    if (Application != nullptr)
        Application->NoteMessagesHandled();
}
