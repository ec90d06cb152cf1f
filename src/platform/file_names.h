#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// File names as Linux keeps them: any bytes but '/' and NUL, most often UTF-8
// but not always (a Latin-2 name copied from an old disk). A name read as
// UTF-8 where it is valid, each byte that is not as the lone low surrogate
// U+DC80 + (byte − 0x80), goes back to the very same bytes: such a file can
// be named on the command line, dropped or picked in a dialog, and opened. Qt's own conversion
// replaces those bytes, and the file cannot be found again.
QString FileNameFromBytes(const QByteArray &bytes);
QByteArray FileNameBytes(const QString &name);

// How Qt writes such a name where it shows one: each byte that is not UTF-8
// as U+FFFD. Readable, but two names may read the same.
QString ShownFileName(const QByteArray &bytes);
bool IsUtf8FileName(const QByteArray &bytes);

// The names in the folder `folder` (its bytes), "." and ".." left out; none
// when it cannot be read.
std::vector<QByteArray> FolderEntryNames(const QByteArray &folder);

// A path as a user types it after reading it in a dialog: each part that
// names nothing but reads, in ShownFileName's form, as exactly one entry of
// its folder stands for that entry. The path in FileNameFromBytes' form; as
// it came when it names something already, or when a part matches no entry
// or more than one (a new name, or one the user must tell apart).
QString ResolveShownPath(const QString &path);
