#pragma once

#include <QPointer>
#include <QWidget>

// Moves a top-level window onto the screen that shows `reference` (or the
// primary screen), centred horizontally, with 1/`topShareDivisor` of the free
// height above it: 2 centres it, 3 puts it in the upper third.
void PlaceOnScreenOf(QWidget &window, const QWidget *reference, int topShareDivisor);

// Runs an application-modal window: every other window of the program takes no
// input while it is open, and afterwards the window that was active and the
// control that had the focus get them back.
class ModalSession {
public:
    // `mainForm`: the window the session's window belongs to, if there is one.
    explicit ModalSession(QWidget *mainForm);
    ~ModalSession();
    ModalSession(const ModalSession &) = delete;
    ModalSession &operator=(const ModalSession &) = delete;

    // The window the session's window belongs to, so that desktops keep the
    // two together: the application's main form, else the window that was
    // active when the session began, else the one window shown that is no
    // dialog; none when there is no such window.
    QWidget *Owner() const;

    // Places and runs `window` modally; returns its exec() result.
    template <class Dialog> int Exec(Dialog &window, int topShareDivisor)
    {
        window.setWindowModality(Qt::ApplicationModal);
        window.adjustSize();
        PlaceOnScreenOf(window, active_, topShareDivisor);
        return window.exec();
    }

private:
    QPointer<QWidget> mainForm_;
    QPointer<QWidget> active_;
    QPointer<QWidget> focus_;
};
