#pragma once

#include <QByteArray>
#include <QString>

// File names as Linux keeps them: any bytes but '/' and NUL, most often UTF-8
// but not always (a Latin-2 name copied from an old disk). A name read as
// UTF-8 where it is valid, each byte that is not as the lone low surrogate
// U+DC80 + (byte − 0x80), goes back to the very same bytes: such a file can
// be named on the command line or dropped, and opened. Qt's own conversion
// replaces those bytes, and the file cannot be found again.
QString FileNameFromBytes(const QByteArray &bytes);
QByteArray FileNameBytes(const QString &name);
