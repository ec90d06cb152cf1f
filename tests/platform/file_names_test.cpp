/*
 * Checks that FileNameFromBytes and FileNameBytes undo each other, both for valid UTF-8 and for
 * bytes that are not. Each name is turned into a string and back, then the string is compared with
 * Qt's own UTF-8 conversion, which must agree for valid names and fail to restore the others.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace {

// Every byte string a Linux name may be goes to a string and back unchanged;
// valid UTF-8 reads as Qt reads it.
TEST(FileNames, AnyBytesComeBackAsTheyWere)
{
    const struct {
        const char *what;
        QByteArray bytes;
        bool utf8;
    } names[] = {
        {"ASCII", "/tmp/map.txt", true},
        {"Czech in UTF-8", "/tmp/mapa \xc4\x8d\xc3\xad.txt", true},
        {"four-byte UTF-8", "/tmp/\xf0\x9f\x97\xba.txt", true},
        {"Latin-2 \xc4\x8d", "/tmp/mapa\xe8.txt", false},
        {"a lone continuation byte", "/tmp/\x80x", false},
        {"a cut sequence at the end", "/tmp/\xc4", false},
        {"an overlong slash", "/tmp/\xc0\xaf", false},
        {"a surrogate in UTF-8", "/tmp/\xed\xa0\x80", false},
        {"past U+10FFFF", "/tmp/\xf4\x90\x80\x80", false},
        {"every byte above 0x7F",
         [] {
             QByteArray all;
             // The counter is an int because an unsigned char would wrap from 0xff to 0 and never
             // end the loop.
             for (int b = 0x80; b <= 0xff; ++b)
                 all += static_cast<char>(b);
             return all;
         }(),
         false},
    };
    for (const auto &name : names) {
        SCOPED_TRACE(name.what);
        const QString read = FileNameFromBytes(name.bytes);
        EXPECT_EQ(FileNameBytes(read), name.bytes);
        if (name.utf8)
            EXPECT_EQ(read, QString::fromUtf8(name.bytes));
        else
            EXPECT_NE(read.toUtf8(), name.bytes) << "Qt's own reading would lose it";
    }
}

} // namespace
