#include "platform/native_window_watch.h"

#include <QCoreApplication>
#include <utility>

#ifdef PLATFORM_HAS_XCB
#include <xcb/xcb.h>
#endif

TNativeWindowWatch::TNativeWindowWatch(QWidget &widget, std::function<void()> onDestroyed)
    : widget_(&widget), onDestroyed_(std::move(onDestroyed))
{
    // The base class's destructor takes the filter out again.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool TNativeWindowWatch::nativeEventFilter(const QByteArray &eventType, void *message,
                                           qintptr *result)
{
    Q_UNUSED(result);
#ifdef PLATFORM_HAS_XCB
    if (eventType != "xcb_generic_event_t" || widget_ == nullptr)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events another client sent; a fake destruction is
    // no reason to end.
    if (event->response_type != XCB_DESTROY_NOTIFY)
        return false;
    // The window the widget has now: one Qt destroyed itself is no longer it.
    const WId window = widget_->internalWinId();
    if (window != 0 && static_cast<const xcb_destroy_notify_event_t *>(message)->window == window)
        onDestroyed_();
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}
