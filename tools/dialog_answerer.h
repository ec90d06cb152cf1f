#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

class QFileDialog;
class QMenu;
class QMessageBox;
class QWidget;

// Answers the modal windows of the program as they open, through the event
// loop, the way a user would: file dialogs from a queue of answers (an empty
// queue cancels), message boxes with OK. Records what each window showed.
class DialogAnswerer : public QObject {
public:
    struct FileDialogSeen {
        QString title;
        QStringList nameFilters;
        QString selectedNameFilter;
        QStringList preselectedFiles;
        bool applicationModal = false;
        // When the dialog was gone after its answer: the file is chosen.
        std::chrono::steady_clock::time_point closed;
        // For a file picked: the rows its folder showed, in order, and the name
        // field's text as the row was opened.
        QStringList listed;
        QString pickedName;
        // The folder it opened in and the folders of its history.
        QString directory;
        QStringList history;
    };
    struct BoxSeen {
        QString caption;
        QString text;
        // The informative text under it; empty for none.
        QString detail;
        int icon = 0;
        bool applicationModal = false;
    };

    DialogAnswerer();
    ~DialogAnswerer() override;

    // The next file dialog chooses `path`, with filter entry `filterIndex`
    // (counted from 1; 0 keeps the one shown).
    void ChooseFile(const QString &path, int filterIndex = 0);
    // The next file dialog opens `folder` as a user does, typing it and
    // pressing Open, waits for its list to show `shownName` (the
    // `occurrence`-th row that reads so), clicks that row and presses Open,
    // or double-clicks it. It cancels when the row does not show within 10
    // seconds.
    void PickFile(const QString &folder, const QString &shownName, int occurrence = 1,
                  bool doubleClick = false);
    void CancelFileDialog();
    // The next menu that pops up has its item `text` chosen, as a user's
    // click; a menu shown with none queued is closed.
    void ChooseMenuItem(const QString &text);
    // The items of each menu shown, in order, and which one was chosen.
    struct MenuSeen {
        QStringList items;
        QString chosen;
    };
    const std::vector<MenuSeen> &Menus() const { return menus_; }

    // Called with each window just before it is answered, while it is open.
    std::function<void(QWidget *window)> WhileOpen;

    const std::vector<FileDialogSeen> &FileDialogs() const { return fileDialogs_; }
    const std::vector<BoxSeen> &Boxes() const { return boxes_; }
    void Clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Answer {
        enum How { Cancel, Type, Click, DoubleClick } how = Cancel;
        QString path;
        int filterIndex = 0;
        QString shownName;
        int occurrence = 1;
    };

    void answer(QFileDialog *dialog);
    void pick(QFileDialog *dialog, const Answer &answer, int triesLeft);
    void answer(QMessageBox *box);
    void answer(QMenu *menu);

    std::deque<Answer> answers_;
    std::vector<FileDialogSeen> fileDialogs_;
    std::vector<BoxSeen> boxes_;
    std::deque<QString> menuItems_;
    std::vector<MenuSeen> menus_;
};
