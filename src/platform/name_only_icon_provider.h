#pragma once

#include <QFileIconProvider>

// Icons and type names of files from their names and stat() alone. Qt's own
// provider reads a file's first bytes to guess its type, on the thread that
// asks, which for a file model is the window's: a FIFO, a file another
// program holds a lease on or /proc/kmsg for root blocks that read for good.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};
