#pragma once

#include <QIdentityProxyModel>
#include <memory>
#include <vector>

class QFileSystemModel;

// Qt's file model leaves out every file whose name is not UTF-8. This model
// shows its folders with those files added after its own rows, each under
// ShownFileName's reading and with its path (FilePathRole) in
// FileNameFromBytes' form, so that a dialog that picks one returns the very
// bytes. The added rows follow the model's filters. They have no source
// index: nothing the dialog does to a file of its model (open as a folder,
// rename, delete) can reach another file through them.
class NonUtf8FilesModel : public QIdentityProxyModel {
public:
    explicit NonUtf8FilesModel(QObject *parent = nullptr);
    ~NonUtf8FilesModel() override;

    // A QFileSystemModel; others are shown as they are.
    void setSourceModel(QAbstractItemModel *source) override;

    // A row this model added.
    bool IsAdded(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex &index) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QModelIndex buddy(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits,
                          Qt::MatchFlags flags) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;

private:
    struct Entry;
    struct Folder;

    Folder *folderOf(const QModelIndex &parent) const;
    const Entry *entryAt(const QModelIndex &index) const;
    void read(const QString &path);
    void refilter();
    std::vector<Entry> shownOf(const Folder &folder) const;
    void show(Folder &folder, std::vector<Entry> entries);

    QFileSystemModel *files_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;
    // Each folder read so far; an added row points at its folder, so they
    // stay as long as the model.
    std::vector<std::unique_ptr<Folder>> folders_;
};
