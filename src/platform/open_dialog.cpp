#include "platform/open_dialog.h"

#include "platform/application.h"
#include "platform/modal_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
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
    return path.toLocal8Bit().size() < PATH_MAX;
}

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
    QFileDialog dialog(session.Owner(), Title);
    // Qt's own dialog on every desktop, so that it behaves the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);

    const QStringList filters = NameFilters();
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!FileName.isEmpty()) {
        dialog.selectFile(FileName);
        // Qt's dialog names only the file, in the folder it opens at; the user
        // sees the whole path of the last choice instead.
        if (auto *nameField = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameField->setText(FileName);
    }

    if (session.Exec(dialog, 3) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen.first()).absoluteFilePath());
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
