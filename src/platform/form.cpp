#include "platform/form.h"

#include "platform/application.h"

#include <QCloseEvent>

TForm::TForm(QWidget *parent) : QWidget(parent) {}

void TForm::closeEvent(QCloseEvent *event)
{
    if (Application == nullptr || Application->MainForm() != this) {
        event->accept();
        return;
    }
    if (Application->CommandRunning()) {
        event->ignore();
    } else {
        event->accept();
    }
    Application->Terminate();
}
