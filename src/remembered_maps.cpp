#include "remembered_maps.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr const char *LastFolderKey = "maps/lastFolder";
constexpr const char *RecentKey = "maps/recent";

// Qt's store needs an organisation: where the program did not name one, the
// program's own name stands for it.
QString Organisation()
{
    const QString organisation = QCoreApplication::organizationName();
    return organisation.isEmpty() ? QCoreApplication::applicationName() : organisation;
}

} // namespace

RememberedMaps::RememberedMaps()
{
    const QSettings store(QSettings::UserScope, Organisation(),
                          QCoreApplication::applicationName());
    lastFolder_ = store.value(QString::fromLatin1(LastFolderKey)).toString();
    recent_ = store.value(QString::fromLatin1(RecentKey)).toStringList();
    if (recent_.size() > Kept)
        recent_.resize(Kept);
}

void RememberedMaps::Remember(const QString &file)
{
    recent_.removeAll(file);
    recent_.prepend(file);
    if (recent_.size() > Kept)
        recent_.resize(Kept);
    lastFolder_ = QFileInfo(file).absolutePath();
    QSettings store(QSettings::UserScope, Organisation(), QCoreApplication::applicationName());
    store.setValue(QString::fromLatin1(LastFolderKey), lastFolder_);
    store.setValue(QString::fromLatin1(RecentKey), recent_);
    // A store that cannot be written keeps what this run remembers.
    store.sync();
}
