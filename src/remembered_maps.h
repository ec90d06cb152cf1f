#pragma once

#include <QString>
#include <QStringList>

// The folder of the map loaded last and the few maps loaded last, kept across
// runs in the user's settings (QSettings under the application's names);
// nothing else is stored. A store that cannot be read or written is no
// error: the program only forgets.
class RememberedMaps {
public:
    enum : int { Kept = 8 };

    // Reads what the store holds now.
    RememberedMaps();

    const QString &LastFolder() const { return lastFolder_; }
    // The latest first.
    const QStringList &Recent() const { return recent_; }

    // `file` (a whole path) becomes the latest map, its folder the last one,
    // and both are written at once.
    void Remember(const QString &file);

private:
    QString lastFolder_;
    QStringList recent_;
};
