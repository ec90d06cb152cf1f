/*
 * Places a modal window and brings activation and keyboard focus back once it is done. A session
 * notes the active window and focus widget when it is built, so it has to exist before its dialog
 * opens; its destructor restores both. The guarded pointers turn null if a widget dies meanwhile,
 * and that widget is then skipped.
 */
#include "platform/modal_window.h"

#include "platform/message_pump.h"

#include <QApplication>
#include <QDialog>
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
    // A window larger than the area starts at its edge. With 600 free pixels and a divisor of 3,
    // 200 lie above.
    const int freeWidth = std::max(0, area.width() - size.width());
    const int freeHeight = std::max(0, area.height() - size.height());
    window.move(area.left() + freeWidth / 2, area.top() + freeHeight / topShareDivisor);
}

ModalSession::ModalSession(QWidget *mainForm)
    : mainForm_(mainForm), active_(QApplication::activeWindow()),
      focus_(QApplication::focusWidget())
{
}

QWidget *ModalSession::Owner() const
{
    if (mainForm_ != nullptr)
        return mainForm_;
    if (active_ != nullptr)
        return active_;
    // No main form yet, and none active: the one window shown that is no
    // dialog.
    QWidget *shown = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || qobject_cast<QDialog *>(window) != nullptr)
            continue;
        // Two candidates leave the owner ambiguous, so none is taken.
        if (shown != nullptr)
            return nullptr;
        shown = window;
    }
    return shown;
}

ModalSession::~ModalSession()
{
    if (active_ != nullptr)
        active_->activateWindow();
    if (focus_ != nullptr)
        focus_->setFocus(Qt::OtherFocusReason);
    // The window's own loop has just handled every message.
    MessagePump::NoteHandled();
}
