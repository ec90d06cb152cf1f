#include "platform/open_dialog.h"

#include "platform/application.h"
#include "platform/file_names.h"
#include "platform/modal_window.h"
#include "platform/name_only_icon_provider.h"
#include "platform/non_utf8_files.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <climits>

namespace {

// "*.*" means every name, also one without a dot.
QString qtPatterns(const QString &patterns)
{
    QStringList result;
    for (const QString &pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        result << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    return result.join(u' ');
}

bool fitsPathLimit(const QString &path)
{
    return FileNameBytes(path).size() < PATH_MAX;
}

// Qt's dialog would open a row of its list that has no place in its own model
// as the top of the file system. A double click or Enter on a file added by
// NonUtf8FilesModel chooses it here instead, as the dialog does with any
// other file; a click puts its name in the name field.
class AddedFilesChooser : public QObject {
public:
    AddedFilesChooser(QFileDialog &dialog, const NonUtf8FilesModel &files)
        : dialog_(dialog), files_(files),
          nameField_(dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
    {
        for (auto *view : dialog.findChildren<QAbstractItemView *>()) {
            if (view->model() != &files)
                continue;
            view->installEventFilter(this);
            view->viewport()->installEventFilter(this);
        }
        // The list and the detailed view share the list's selection.
        const auto *list = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
        if (list == nullptr || nameField_ == nullptr)
            return;
        QItemSelectionModel *selection = list->selectionModel();
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this, selection] {
            const QModelIndexList rows = selection->selectedRows();
            if (rows.size() == 1 && files_.IsAdded(rows[0]) && !nameField_->hasFocus() &&
                nameField_->isVisible())
                nameField_->setText(rows[0].data().toString());
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (view == nullptr)
            view = qobject_cast<QAbstractItemView *>(watched->parent());
        if (view == nullptr)
            return false;
        QModelIndex chosen;
        if (watched == view && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                chosen = view->currentIndex();
        } else if (watched == view->viewport()) {
            const bool onSingleClick =
                view->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr,
                                         view) != 0;
            if (event->type() ==
                (onSingleClick ? QEvent::MouseButtonRelease : QEvent::MouseButtonDblClick)) {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                if (mouse->button() == Qt::LeftButton)
                    chosen = view->indexAt(mouse->position().toPoint());
            }
        }
        if (!files_.IsAdded(chosen))
            return false;
        // One the name filter leaves shown but disabled is not chosen at all.
        if (chosen.flags().testFlag(Qt::ItemIsEnabled)) {
            view->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
            static_cast<QDialog &>(dialog_).accept();
        }
        return true;
    }

private:
    QFileDialog &dialog_;
    const NonUtf8FilesModel &files_;
    QLineEdit *nameField_;
};

} // namespace

QStringList TOpenDialog::NameFilters() const
{
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + qtPatterns(parts[i + 1]) + u')';
    return filters;
}

bool TOpenDialog::Execute()
{
    ModalSession session(Application != nullptr ? Application->MainForm() : nullptr);
    // Types from the names alone: the dialog's model asks them on this
    // thread, and a file's content may never come (a FIFO, /proc/kmsg). Set
    // before the first listing, which Qt's model takes in through this
    // thread's events; it outlives the dialog.
    NameOnlyIconProvider icons;
    QFileDialog dialog(session.Owner(), Title);
    // Qt's own dialog on every desktop, so that it behaves the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setIconProvider(&icons);
    // Qt leaves out the files whose names are not UTF-8; the dialog takes
    // the model that adds them for its own.
    auto *files = new NonUtf8FilesModel(&dialog);
    dialog.setProxyModel(files);
    const AddedFilesChooser chooser(dialog, *files);

    const QStringList filters = NameFilters();
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!History.isEmpty())
        dialog.setHistory(History);
    if (FileName.isEmpty() && !InitialDir.isEmpty())
        dialog.setDirectory(InitialDir);
    // The last choice as the user reads it; left so, it still means that file.
    const QString lastShown = ShownFileName(FileNameBytes(FileName));
    if (!FileName.isEmpty()) {
        dialog.selectFile(FileName);
        // Qt's dialog names only the file, in the folder it opens at; the user
        // sees the whole path of the last choice instead.
        if (auto *nameField = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameField->setText(lastShown);
    }

    if (session.Exec(dialog, 3) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    QString path = QDir::toNativeSeparators(QFileInfo(chosen.first()).absoluteFilePath());
    // A name typed as the list shows it, with U+FFFD for the bytes that are
    // not UTF-8, is the file it stands for.
    path = !FileName.isEmpty() && path == lastShown ? FileName : ResolveShownPath(path);
    if (!fitsPathLimit(path))
        return false;

    FileName = path;
    // The dialog names the entry in use by its description alone.
    const QString used = dialog.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (filters[i] == used || filters[i].startsWith(used + QStringLiteral(" (")))
            FilterIndex = static_cast<int>(i) + 1;
    }
    return true;
}
