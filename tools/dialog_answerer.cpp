#include "dialog_answerer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

void clickOpen(QFileDialog *dialog)
{
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
        if (QPushButton *open = buttons->button(QDialogButtonBox::Open))
            open->click();
    }
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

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
    answers_.push_back(Answer{Answer::Type, path, filterIndex, {}, 1});
}

void DialogAnswerer::PickFile(const QString &folder, const QString &shownName, int occurrence,
                              bool doubleClick)
{
    answers_.push_back(Answer{doubleClick ? Answer::DoubleClick : Answer::Click, folder, 0,
                              shownName, occurrence});
}

void DialogAnswerer::CancelFileDialog()
{
    answers_.push_back(Answer{});
}

void DialogAnswerer::ChooseMenuItem(const QString &text)
{
    menuItems_.push_back(text);
}

void DialogAnswerer::Clear()
{
    answers_.clear();
    fileDialogs_.clear();
    boxes_.clear();
    menuItems_.clear();
    menus_.clear();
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
    } else if (auto *menu = qobject_cast<QMenu *>(watched)) {
        QTimer::singleShot(0, menu, [this, menu] { answer(menu); });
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
                                          {},
                                          {},
                                          {},
                                          dialog->directory().absolutePath(),
                                          dialog->history()});
    if (WhileOpen)
        WhileOpen(dialog);
    if (answers_.empty()) {
        dialog->reject();
        return;
    }
    const Answer next = answers_.front();
    answers_.pop_front();
    if (next.how == Answer::Cancel) {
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
    clickOpen(dialog);
    if (next.how != Answer::Type) {
        if (guard != nullptr)
            pick(guard, next, 1000);
        return;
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
    boxes_.push_back(BoxSeen{box->windowTitle(), box->text(), box->informativeText(),
                             static_cast<int>(box->icon()),
                             box->windowModality() == Qt::ApplicationModal});
    if (WhileOpen)
        WhileOpen(box);
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->accept();
}

void DialogAnswerer::answer(QMenu *menu)
{
    MenuSeen seen;
    QAction *chosen = nullptr;
    const QString wanted = menuItems_.empty() ? QString() : menuItems_.front();
    if (!menuItems_.empty())
        menuItems_.pop_front();
    for (QAction *action : menu->actions()) {
        seen.items << action->text();
        if (!wanted.isEmpty() && action->text() == wanted && action->isEnabled())
            chosen = action;
    }
    if (chosen != nullptr)
        seen.chosen = chosen->text();
    menus_.push_back(seen);
    if (WhileOpen)
        WhileOpen(menu);
    // What a click on an item does: the menu closes, then the item acts.
    menu->close();
    if (chosen != nullptr)
        chosen->trigger();
}

void DialogAnswerer::pick(QFileDialog *dialog, const Answer &next, int triesLeft)
{
    // The list or the detailed view, whichever the dialog shows.
    QAbstractItemView *list = nullptr;
    for (const char *name : {"listView", "treeView"}) {
        auto *view = dialog->findChild<QAbstractItemView *>(QString::fromLatin1(name));
        if (view != nullptr && view->isVisible())
            list = view;
    }
    QModelIndex row;
    QStringList listed;
    if (list != nullptr) {
        const QModelIndex folder = list->rootIndex();
        int seen = 0;
        for (int i = 0; i < list->model()->rowCount(folder); ++i) {
            const QModelIndex at = list->model()->index(i, 0, folder);
            listed << at.data().toString();
            if (listed.back() == next.shownName && ++seen == next.occurrence)
                row = at;
        }
    }
    if (!row.isValid()) {
        // The dialog lists a folder's files as they are read.
        if (triesLeft == 0)
            dialog->reject();
        else
            QTimer::singleShot(10, dialog, [=, this] { pick(dialog, next, triesLeft - 1); });
        return;
    }
    list->scrollTo(row);
    const QPoint at = list->visualRect(row).center();
    QWidget *viewport = list->viewport();
    // What a user's click does first: the list takes the focus.
    list->setFocus(Qt::MouseFocusReason);
    sendMouse(viewport, QEvent::MouseButtonPress, at);
    sendMouse(viewport, QEvent::MouseButtonRelease, at);
    fileDialogs_.back().listed = listed;
    if (auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        fileDialogs_.back().pickedName = nameField->text();
    QPointer<QFileDialog> guard(dialog);
    if (next.how == Answer::DoubleClick) {
        sendMouse(viewport, QEvent::MouseButtonDblClick, at);
        sendMouse(viewport, QEvent::MouseButtonRelease, at);
    } else {
        clickOpen(dialog);
    }
    // A file picked closes the dialog; one that does not is no file.
    if (guard != nullptr && guard->isVisible())
        guard->reject();
}
