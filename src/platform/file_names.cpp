/*
 * Converts file names between raw bytes and QString without loss, and finds the entry meant by a
 * path in which undecodable bytes were shown as U+FFFD. Decoding and the UTF-8 check share
 * validSequence, so they agree on which bytes are text. FileNameFromBytes turns each byte it
 * rejects into one lone low surrogate, and FileNameBytes turns that back. ResolveShownPath walks
 * down the path in bytes, asking the file system about each part, and returns to a QString only at
 * the end.
 */
#include "platform/file_names.h"

#include <QStringList>
#include <cstdint>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + a byte of 0x80 to 0xFF

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when
// the bytes there are no such sequence (a stray byte, a cut or overlong
// sequence, a surrogate or a code point past U+10FFFF).
int validSequence(const QByteArray &bytes, qsizetype at, char32_t &point)
{
    const auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(bytes[at + i]); };
    const std::uint8_t lead = byte(0);
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // This check comes before the loop so that a sequence cut off by the end of the name is
    // refused without reading past it.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        point = point << 6 | (byte(i) & 0x3F);
    }
    // C0 80 decodes to 0, below the least value 0x80 for two bytes, so it is refused as overlong.
    // ED B2 80 would decode to U+DC80, the very unit that stands for a stray byte 0x80; taking it
    // as text would break the way back to the same bytes.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

constexpr char16_t Replacement = 0xFFFD;

// lstat does not follow a final symbolic link, so a link whose target is gone still counts as a
// name in use.
bool names(const QByteArray &path)
{
    struct stat info {};
    return lstat(path.constData(), &info) == 0;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    // An empty folder stands for the current one and must not add a slash, which would make a
    // relative name absolute.
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

QString FileNameFromBytes(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t point = 0;
        const int length = validSequence(bytes, at, point);
        // Only the one byte is escaped and decoding starts again at the next: E2 41 gives U+DCE2
        // and then "A".
        if (length == 0) {
            name += QChar(static_cast<char16_t>(EscapeBase + static_cast<std::uint8_t>(bytes[at])));
            ++at;
            continue;
        }
        name += QString::fromUcs4(&point, 1);
        at += length;
    }
    return name;
}

QByteArray FileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name[at].unicode();
        // Pairs are recognised first, because the low half of a real one can look like an escape:
        // U+1F480 is D83D DC80, and its DC80 must not become the byte 0x80.
        const bool pair = QChar::isHighSurrogate(unit) && at + 1 < name.size() &&
                          QChar::isLowSurrogate(name[at + 1].unicode());
        if (!pair && unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            bytes += static_cast<char>(unit - EscapeBase);
            continue;
        }
        const qsizetype length = pair ? 2 : 1;
        bytes += name.mid(at, length).toUtf8();
        // The loop's own step passes one unit; this passes the second of a pair.
        at += length - 1;
    }
    return bytes;
}

QString ShownFileName(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

bool IsUtf8FileName(const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t point = 0;
        const int length = validSequence(bytes, at, point);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::vector<QByteArray> FolderEntryNames(const QByteArray &folder)
{
    std::vector<QByteArray> entries;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.constData()), closedir);
    if (dir == nullptr)
        return entries;
    while (const dirent *entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries.push_back(name);
    }
    return entries;
}

QString ResolveShownPath(const QString &path)
{
    if (!path.contains(QChar(Replacement)) || names(FileNameBytes(path)))
        return path;
    QByteArray resolved = path.startsWith(u'/') ? QByteArray("/") : QByteArray();
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray asTyped = joined(resolved, FileNameBytes(part));
        // An exact name wins over a shown one, so an entry that really has U+FFFD in its name is
        // found as itself.
        if (names(asTyped)) {
            resolved = asTyped;
            continue;
        }
        if (!part.contains(QChar(Replacement)))
            return path;
        QByteArray match;
        int matches = 0;
        // A relative path begins with nothing resolved, so its first part is looked up in the
        // current folder.
        for (const QByteArray &entry : FolderEntryNames(resolved.isEmpty() ? "." : resolved)) {
            if (ShownFileName(entry) == part) {
                match = entry;
                ++matches;
            }
        }
        // Entries with the bytes 61 FF and 61 FE both show as "a" and U+FFFD; with two matches the
        // path goes back as it came, without a guess.
        if (matches != 1)
            return path;
        resolved = joined(resolved, match);
    }
    return FileNameFromBytes(resolved);
}
