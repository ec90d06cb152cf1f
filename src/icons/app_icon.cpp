#include "icons/app_icon.h"

#include <QDirIterator>

QIcon AppIcon()
{
    // Every size is added, so that the desktop scales none of them up.
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}
