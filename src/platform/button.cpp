/*
 * Sends each click, whether from the mouse, Space or Enter, through Application as a command that
 * calls OnClick with the button as sender.
 */
#include "platform/button.h"

#include "platform/application.h"

#include <QKeyEvent>

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] { runClick(); });
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // Outside a dialog Qt clicks a focused button only on Space; here Enter
    // does too.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held Enter repeats its key press: the repeats are accepted but do not click, so one
        // press gives one click.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::runClick()
{
    if (!OnClick || Application == nullptr)
        return;
    Application->RunCommand([this] { OnClick(this); });
}
