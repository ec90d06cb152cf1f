/*
 * Appends rows for files with non-UTF-8 names below the rows of Qt's file model. When that model
 * reports a folder loaded, read() lists the folder again as bytes, keeps the files it can stat and
 * hands the filtered list to show(), which announces the row changes. A layout change filters the
 * kept list anew without reading the disk. An added index carries the address of its Folder as
 * internal pointer, and IsAdded() recognises it by that. Methods such as data() and flags() test
 * for this before they fall back on the base class, because an added row has no counterpart in the
 * source.
 */
#include "platform/non_utf8_files.h"

#include "platform/file_names.h"

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <algorithm>
#include <sys/stat.h>

struct NonUtf8FilesModel::Entry {
    // The exact bytes, from which paths are built. The shown text cannot stand in for them, since
    // different names may read the same.
    QByteArray name;
    QString shown;
    bool regular = false;
    qint64 size = 0;
    QDateTime modified;
    bool matchesFilter = true;

    // Compares size and time as well, so that show() notices a file that has merely grown.
    bool operator==(const Entry &) const = default;
};

struct NonUtf8FilesModel::Folder {
    // Persistent, so it follows the folder while Qt's model adds or sorts rows, and turns invalid
    // when the folder leaves that model.
    QPersistentModelIndex source;
    QByteArray path;
    // Every file of the folder whose name is not UTF-8, and those of them shown.
    std::vector<Entry> all;
    std::vector<Entry> shown;
};

namespace {

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    // The root already ends in a slash: "/" and "a" give "/a", while "/tmp" and "a" give "/tmp/a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

NonUtf8FilesModel::NonUtf8FilesModel(QObject *parent) : QIdentityProxyModel(parent) {}

// Defined here because destroying folders_ needs the complete Folder type, which the header only
// declares.
NonUtf8FilesModel::~NonUtf8FilesModel() = default;

void NonUtf8FilesModel::setSourceModel(QAbstractItemModel *source)
{
    // Without this a former source model would go on calling read() and refilter() for folders of
    // the new one.
    for (const QMetaObject::Connection &connection : connections_)
        disconnect(connection);
    connections_.clear();
    // The reset of the base leaves no index to a row added before.
    QIdentityProxyModel::setSourceModel(source);
    folders_.clear();
    // Null for another kind of model; folderOf() then finds nothing and the proxy adds no rows.
    files_ = qobject_cast<QFileSystemModel *>(source);
    if (files_ == nullptr)
        return;
    // A folder's listing is read whenever Qt reads it; the filters may change
    // with any sort.
    connections_.push_back(
        connect(files_, &QFileSystemModel::directoryLoaded, this, &NonUtf8FilesModel::read));
    connections_.push_back(
        connect(files_, &QAbstractItemModel::layoutChanged, this, &NonUtf8FilesModel::refilter));
}

bool NonUtf8FilesModel::IsAdded(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return false;
    // Compares addresses only and never dereferences the pointer, as the index of an ordinary row
    // carries a pointer that belongs to the source model.
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const auto &folder) { return folder.get() == index.internalPointer(); });
}

NonUtf8FilesModel::Folder *NonUtf8FilesModel::folderOf(const QModelIndex &parent) const
{
    // Children hang on column 0 alone. An added row must be turned away before the mapping below,
    // which would make it look like the root.
    if (files_ == nullptr || parent.column() > 0 || IsAdded(parent))
        return nullptr;
    const QModelIndex source = mapToSource(parent);
    for (const auto &folder : folders_) {
        // The validity test matters: a folder that has left the model has an invalid source, which
        // would otherwise equal the invalid index of the root.
        if (folder->source.isValid() && folder->source == source)
            return folder.get();
    }
    return nullptr;
}

const NonUtf8FilesModel::Entry *NonUtf8FilesModel::entryAt(const QModelIndex &index) const
{
    if (!IsAdded(index))
        return nullptr;
    const auto *folder = static_cast<const Folder *>(index.internalPointer());
    // With 10 rows of Qt's own, row 12 is entry 2. A row below 10 gives a negative difference,
    // which becomes a huge unsigned number and fails the bound check.
    const auto at = static_cast<std::size_t>(index.row() - files_->rowCount(folder->source));
    return at < folder->shown.size() ? &folder->shown[at] : nullptr;
}

QModelIndex NonUtf8FilesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || IsAdded(parent))
        return {};
    // Rows below this count belong to Qt's model, and the added ones follow without a gap.
    const int own = sourceModel() != nullptr ? sourceModel()->rowCount(mapToSource(parent)) : 0;
    if (row < own)
        return QIdentityProxyModel::index(row, column, parent);
    Folder *folder = folderOf(parent);
    if (folder == nullptr || static_cast<std::size_t>(row - own) >= folder->shown.size())
        return {};
    // The folder's address marks the index as added and leads back to its entry and parent. It
    // stays valid when the shown list is replaced, which a pointer to an entry would not.
    return createIndex(row, column, folder);
}

QModelIndex NonUtf8FilesModel::parent(const QModelIndex &child) const
{
    if (IsAdded(child))
        return mapFromSource(static_cast<const Folder *>(child.internalPointer())->source);
    return QIdentityProxyModel::parent(child);
}

QModelIndex NonUtf8FilesModel::sibling(int row, int column, const QModelIndex &index) const
{
    if (row == index.row() && column == index.column())
        return index;
    // Goes through the parent instead of the source model, so that a step can cross from Qt's last
    // row to the first added one and back.
    return this->index(row, column, parent(index));
}

int NonUtf8FilesModel::rowCount(const QModelIndex &parent) const
{
    if (IsAdded(parent))
        return 0;
    const int own = QIdentityProxyModel::rowCount(parent);
    const Folder *folder = folderOf(parent);
    return own + (folder != nullptr ? static_cast<int>(folder->shown.size()) : 0);
}

bool NonUtf8FilesModel::hasChildren(const QModelIndex &parent) const
{
    if (IsAdded(parent))
        return false;
    const Folder *folder = folderOf(parent);
    // A folder may hold nothing but added files, which the base class knows nothing of.
    return (folder != nullptr && !folder->shown.empty()) ||
           QIdentityProxyModel::hasChildren(parent);
}

QVariant NonUtf8FilesModel::data(const QModelIndex &index, int role) const
{
    const Entry *entry = entryAt(index);
    if (entry == nullptr)
        return IsAdded(index) ? QVariant() : QIdentityProxyModel::data(index, role);
    const auto *folder = static_cast<const Folder *>(index.internalPointer());
    // The columns of QFileSystemModel: name, size, type, date modified.
    switch (role) {
    case QFileSystemModel::FilePathRole:
        // Joined as bytes and only then encoded, so that the path can be turned back into the name
        // on disk.
        return FileNameFromBytes(joined(folder->path, entry->name));
    case QFileSystemModel::FileNameRole:
        return FileNameFromBytes(entry->name);
    case Qt::DecorationRole:
        if (index.column() == 0 && files_->iconProvider() != nullptr)
            return files_->iconProvider()->icon(QAbstractFileIconProvider::File);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return QVariant::fromValue(Qt::AlignTrailing | Qt::AlignVCenter);
        return {};
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0:
            return entry->shown;
        case 1:
            return QLocale::system().formattedDataSize(entry->size);
        case 2:
            // Judged by the extension alone; the shown text is not a path at which the content
            // could be read.
            return QMimeDatabase()
                .mimeTypeForFile(entry->shown, QMimeDatabase::MatchExtension)
                .comment();
        case 3:
            return QLocale::system().toString(entry->modified, QLocale::ShortFormat);
        }
        return {};
    }
    return {};
}

QMap<int, QVariant> NonUtf8FilesModel::itemData(const QModelIndex &index) const
{
    return IsAdded(index) ? QAbstractItemModel::itemData(index)
                          : QIdentityProxyModel::itemData(index);
}

Qt::ItemFlags NonUtf8FilesModel::flags(const QModelIndex &index) const
{
    const Entry *entry = entryAt(index);
    if (entry == nullptr)
        return IsAdded(index) ? Qt::NoItemFlags : QIdentityProxyModel::flags(index);
    // As Qt shows a file that its name filter leaves out when it does not hide it.
    const Qt::ItemFlags enabled = entry->matchesFilter ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    // Neither editable nor draggable, so views offer no renaming or dragging of an added file.
    return Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | enabled;
}

QModelIndex NonUtf8FilesModel::buddy(const QModelIndex &index) const
{
    return IsAdded(index) ? index : QIdentityProxyModel::buddy(index);
}

bool NonUtf8FilesModel::canFetchMore(const QModelIndex &parent) const
{
    // An added row maps to the invalid index, so the base class would answer for the root instead.
    return !IsAdded(parent) && QIdentityProxyModel::canFetchMore(parent);
}

void NonUtf8FilesModel::fetchMore(const QModelIndex &parent)
{
    if (!IsAdded(parent))
        QIdentityProxyModel::fetchMore(parent);
}

QModelIndexList NonUtf8FilesModel::match(const QModelIndex &start, int role, const QVariant &value,
                                         int hits, Qt::MatchFlags flags) const
{
    // Over this model's rows, so that typing a name finds an added file too.
    return QAbstractItemModel::match(start, role, value, hits, flags);
}

QModelIndex NonUtf8FilesModel::mapToSource(const QModelIndex &proxyIndex) const
{
    // The invalid result also stands for the root, so a caller that must tell the two apart has to
    // ask IsAdded() first.
    return IsAdded(proxyIndex) ? QModelIndex() : QIdentityProxyModel::mapToSource(proxyIndex);
}

void NonUtf8FilesModel::read(const QString &path)
{
    const QModelIndex source = files_->index(path);
    if (!source.isValid())
        return;
    Folder *folder = nullptr;
    for (const auto &known : folders_) {
        if (known->source.isValid() && known->source == source)
            folder = known.get();
    }
    // A folder loaded again keeps its Folder object, and with it the indexes that point there.
    if (folder == nullptr) {
        folders_.push_back(std::make_unique<Folder>());
        folder = folders_.back().get();
        folder->source = source;
        folder->path = FileNameBytes(files_->filePath(source));
    }

    folder->all.clear();
    for (const QByteArray &name : FolderEntryNames(folder->path)) {
        if (IsUtf8FileName(name))
            continue;
        // A file deleted since the listing, or a link whose target is gone, fails here and is left
        // out.
        struct stat info {};
        // A folder would need Qt's model to list it; a link is taken for what it names.
        if (stat(joined(folder->path, name).constData(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        // The time is cut to milliseconds: 2 s and 345678901 ns become 2345 ms.
        folder->all.push_back(Entry{
            name, ShownFileName(name), S_ISREG(info.st_mode), static_cast<qint64>(info.st_size),
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                           info.st_mtim.tv_nsec / 1000000),
            true});
    }
    // Names that read the same are ordered by their bytes. This gives one fixed order, so show()
    // can compare the old and new lists position by position.
    std::sort(folder->all.begin(), folder->all.end(), [](const Entry &a, const Entry &b) {
        return a.shown != b.shown ? a.shown < b.shown : a.name < b.name;
    });
    show(*folder, shownOf(*folder));
}

void NonUtf8FilesModel::refilter()
{
    for (const auto &folder : folders_) {
        if (folder->source.isValid())
            show(*folder, shownOf(*folder));
    }
}

// The files of the folder that Qt's model would show with its filters.
std::vector<NonUtf8FilesModel::Entry> NonUtf8FilesModel::shownOf(const Folder &folder) const
{
    const QDir::Filters filter = files_->filter();
    const Qt::CaseSensitivity caseSensitivity =
        filter.testFlag(QDir::CaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::vector<QRegularExpression> patterns;
    // The pattern must cover the whole name: "*.txt" takes "a.txt" but not "a.txt.bak".
    for (const QString &pattern : files_->nameFilters())
        patterns.push_back(QRegularExpression::fromWildcard(pattern, caseSensitivity));

    std::vector<Entry> shown;
    if (!filter.testFlag(QDir::Files))
        return shown;
    // Works on a copy, so that the kept list stays unfiltered for the next change of filters.
    for (Entry entry : folder.all) {
        // Pipes, sockets and devices need the System filter, and names with a leading dot the
        // Hidden one.
        if ((!entry.regular && !filter.testFlag(QDir::System)) ||
            (entry.name.startsWith('.') && !filter.testFlag(QDir::Hidden)))
            continue;
        entry.matchesFilter =
            patterns.empty() || std::any_of(patterns.begin(), patterns.end(), [&](const auto &p) {
                return p.match(entry.shown).hasMatch();
            });
        // A file that fails the patterns stays as a disabled row if the model disables such files
        // rather than hiding them.
        if (entry.matchesFilter || files_->nameFilterDisables())
            shown.push_back(std::move(entry));
    }
    return shown;
}

void NonUtf8FilesModel::show(Folder &folder, std::vector<Entry> entries)
{
    // Sorting also ends up here, and an unchanged list must not disturb the views or their
    // selection.
    if (entries == folder.shown)
        return;
    const QModelIndex parent = mapFromSource(folder.source);
    const int own = files_->rowCount(folder.source);
    const auto sameFile = [](const Entry &a, const Entry &b) {
        return a.name == b.name && a.matchesFilter == b.matchesFilter;
    };
    if (std::equal(entries.begin(), entries.end(), folder.shown.begin(), folder.shown.end(),
                   sameFile)) {
        // Only a size or a time changed: the rows, and a row picked, stay.
        folder.shown = std::move(entries);
        // The list cannot be empty here, as two empty lists were equal above; the last row is
        // therefore never before the first.
        emit dataChanged(index(own, 0, parent),
                         index(own + static_cast<int>(folder.shown.size()) - 1,
                               columnCount(parent) - 1, parent));
        return;
    }
    if (!folder.shown.empty()) {
        // The last row is inclusive: 3 files after 10 own rows are rows 10 to 12. The list changes
        // between the begin and end calls, so that rowCount() agrees with what views are told.
        beginRemoveRows(parent, own, own + static_cast<int>(folder.shown.size()) - 1);
        folder.shown.clear();
        endRemoveRows();
    }
    // An empty list must not be announced, since its last row would lie before its first.
    if (!entries.empty()) {
        beginInsertRows(parent, own, own + static_cast<int>(entries.size()) - 1);
        folder.shown = std::move(entries);
        endInsertRows();
    }
}
