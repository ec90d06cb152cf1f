#include "platform/name_only_icon_provider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// By the name, or by the kind of a special file (a FIFO, a device), which
// stat() tells; never by the content.
QMimeType mimeTypeOf(const QFileInfo &info)
{
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

// Qt's translations of its dialog hold these words under Qt's provider.
QString providerWord(const char *word)
{
    return QCoreApplication::translate("QAbstractFileIconProvider", word);
}

} // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    const QMimeType mimeType = mimeTypeOf(info);
    return QIcon::fromTheme(mimeType.iconName(),
                            QIcon::fromTheme(mimeType.genericIconName(), icon(File)));
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (info.isRoot())
        return providerWord("Drive");
    if (info.isDir())
        return providerWord("Folder");
    if (!info.exists())
        return providerWord("Unknown");
    const QMimeType mimeType = mimeTypeOf(info);
    return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
}
