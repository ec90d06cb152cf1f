/*
 * Keeps a control at fixed distances from chosen edges of its parent. The distances are measured
 * once, so the control needs its parent and its place before SetAnchors is called; an event filter
 * on the parent then recomputes the geometry at each resize.
 */
#include "platform/anchors.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

// Follows resizes of the control's parent for as long as the control lives.
class AnchorFollower final : public QObject {
public:
    AnchorFollower(QWidget &control, TAnchors anchors)
        : QObject(&control), control_(control), anchors_(anchors)
    {
        QWidget &parent = *control.parentWidget();
        const QRect place = control.geometry();
        left_ = place.left();
        top_ = place.top();
        // Left plus width, because QRect::right() is one pixel less. A control at 435, 153 wide,
        // in a parent 593 wide keeps 5; right-anchored alone, at parent width 700 it starts at 700
        // - 5 - 153 = 542.
        right_ = parent.width() - (place.left() + place.width());
        bottom_ = parent.height() - (place.top() + place.height());
        width_ = place.width();
        height_ = place.height();
        parent.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == control_.parentWidget() && event->type() == QEvent::Resize)
            follow();
        // The parent must still handle its own resize.
        return false;
    }

private:
    // One axis: the start and size from the kept distances.
    static std::pair<int, int> place(bool nearEdge, bool farEdge, int parentSize, int nearDistance,
                                     int farDistance, int size)
    {
        // A parent smaller than both distances gives size 0, never a negative one; the kept
        // distances restore the size once it grows.
        if (nearEdge && farEdge)
            return {nearDistance, std::max(0, parentSize - nearDistance - farDistance)};
        if (farEdge)
            return {parentSize - farDistance - size, size};
        return {nearDistance, size};
    }

    void follow()
    {
        const QWidget &parent = *control_.parentWidget();
        const auto [x, w] = place((anchors_ & akLeft) != 0, (anchors_ & akRight) != 0,
                                  parent.width(), left_, right_, width_);
        const auto [y, h] = place((anchors_ & akTop) != 0, (anchors_ & akBottom) != 0,
                                  parent.height(), top_, bottom_, height_);
        control_.setGeometry(x, y, w, h);
    }

    QWidget &control_;
    TAnchors anchors_;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0, width_ = 0, height_ = 0;
};

} // namespace

void SetAnchors(QWidget &control, TAnchors anchors)
{
    if (control.parentWidget() == nullptr || anchors == (akLeft | akTop))
        return;
    // The control owns the follower as its QObject parent and deletes it.
    new AnchorFollower(control, anchors);
}
