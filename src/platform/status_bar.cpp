#include "platform/status_bar.h"

#include "platform/status_bar_accessible.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

namespace {
enum : int { PanelGap = 2, TextMargin = 3, DefaultHeight = 19 };
}

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent)
{
    // Before any child, so that the bar's first interface is already its own.
    TStatusBarAccessible::Install();
    grip_ = new QSizeGrip(this);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(DefaultHeight);
    if (parent != nullptr)
        parent->installEventFilter(this);
    alignToParent();
}

void TStatusBar::SetHeight(int height)
{
    setFixedHeight(height);
    alignToParent();
}

void TStatusBar::AddPanel(int width)
{
    panels_.push_back(Panel{width, QString()});
    update();
}

void TStatusBar::SetPanelText(int index, const QString &text)
{
    Panel &panel = panels_.at(index);
    if (panel.text == text)
        return;
    panel.text = text;
    update(PanelRect(index));
    // A screen reader reads the new text out, as it would a label's.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
    if (OnPanelTextChange)
        OnPanelTextChange(index);
}

QRect TStatusBar::PanelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += panels_[i].width;
    const bool last = index + 1 == PanelCount();
    const int right = last ? width() : left + panels_[index].width;
    return QRect(QPoint(left, PanelGap), QPoint(right - PanelGap, height() - 1));
}

bool TStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        alignToParent();
    return QWidget::eventFilter(watched, event);
}

void TStatusBar::alignToParent()
{
    if (const QWidget *parent = parentWidget())
        setGeometry(0, parent->height() - height(), parent->width(), height());
}

void TStatusBar::resizeEvent(QResizeEvent *)
{
    const QSize gripSize = grip_->sizeHint().boundedTo(QSize(height(), height()));
    grip_->setGeometry(width() - gripSize.width(), height() - gripSize.height(), gripSize.width(),
                       gripSize.height());
}

void TStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect area = PanelRect(i);
        qDrawShadePanel(&painter, area, palette(), true, 1);
        painter.drawText(area.adjusted(TextMargin, 0, -TextMargin, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, panels_[i].text);
    }
}
