#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>

// Tells when the native window of a widget is destroyed by another program
// (`xdotool windowclose`, a session tearing down its clients). Qt's xcb
// platform does not pass the DestroyNotify of a top-level window on to the
// widget, and a program whose window was destroyed would run on unseen.
//
// Only X11 windows are watched; on other platforms the watch sees nothing.
// It watches from its construction, which needs the Qt application, until its
// destruction.
class TNativeWindowWatch final : public QAbstractNativeEventFilter {
public:
    TNativeWindowWatch(QWidget &widget, std::function<void()> onDestroyed);

    TNativeWindowWatch(const TNativeWindowWatch &) = delete;
    TNativeWindowWatch &operator=(const TNativeWindowWatch &) = delete;

    // Calls onDestroyed for the destruction of the widget's window; lets
    // every event through to Qt.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> widget_;
    std::function<void()> onDestroyed_;
};
