#include "dialog_answerer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

DialogAnswerer::DialogAnswerer()
{
    qApp->installEventFilter(this);
}

DialogAnswerer::~DialogAnswerer()
{
    qApp->removeEventFilter(this);
}

void DialogAnswerer::ChooseFile(const QString &path, int filterIndex)
{
    answers_.push_back(Answer{true, path, filterIndex});
}

void DialogAnswerer::CancelFileDialog()
{
    answers_.push_back(Answer{});
}

void DialogAnswerer::Clear()
{
    answers_.clear();
    fileDialogs_.clear();
    boxes_.clear();
}

bool DialogAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    // Answer once the window's own show has finished and its loop runs.
    if (auto *dialog = qobject_cast<QFileDialog *>(watched)) {
        QTimer::singleShot(0, dialog, [this, dialog] { answer(dialog); });
    } else if (auto *box = qobject_cast<QMessageBox *>(watched)) {
        QTimer::singleShot(0, box, [this, box] { answer(box); });
    }
    return false;
}

void DialogAnswerer::answer(QFileDialog *dialog)
{
    fileDialogs_.push_back(FileDialogSeen{dialog->windowTitle(),
                                          dialog->nameFilters(),
                                          dialog->selectedNameFilter(),
                                          dialog->selectedFiles(),
                                          dialog->windowModality() == Qt::ApplicationModal,
                                          {}});
    if (WhileOpen)
        WhileOpen(dialog);
    if (answers_.empty()) {
        dialog->reject();
        return;
    }
    const Answer next = answers_.front();
    answers_.pop_front();
    if (!next.choose) {
        dialog->reject();
        return;
    }
    if (next.filterIndex > 0 && next.filterIndex <= dialog->nameFilters().size())
        dialog->selectNameFilter(dialog->nameFilters().at(next.filterIndex - 1));

    // Type the name into the dialog's name field and confirm, as a user does.
    auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (nameField != nullptr) {
        // Offscreen windows are not activated on their own; a user's typing
        // goes to the active dialog's focused field.
        QApplication::setActiveWindow(dialog);
        nameField->setFocus(Qt::OtherFocusReason);
        nameField->setText(next.path);
        // What the dialog hears when a user types: it selects the typed name.
        emit nameField->textEdited(next.path);
    } else
        dialog->selectFile(next.path);
    QPointer<QFileDialog> guard(dialog);
    const std::size_t seen = fileDialogs_.size() - 1;
    connect(dialog, &QObject::destroyed, this,
            [this, seen] { fileDialogs_[seen].closed = std::chrono::steady_clock::now(); });
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
        if (QPushButton *open = buttons->button(QDialogButtonBox::Open))
            open->click();
    }
    // The dialog opens a folder instead of choosing it; a folder is still to
    // be chosen here, so close the dialog with it as the choice.
    if (guard != nullptr && guard->isVisible()) {
        guard->selectFile(next.path);
        static_cast<QDialog *>(guard.data())->done(QDialog::Accepted);
    }
}

void DialogAnswerer::answer(QMessageBox *box)
{
    boxes_.push_back(BoxSeen{box->windowTitle(), box->text(), static_cast<int>(box->icon()),
                             box->windowModality() == Qt::ApplicationModal});
    if (WhileOpen)
        WhileOpen(box);
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->accept();
}
