// Why a map could not be read, as the box tells it under its own text: the
// file's name and the reason the reader found, through the real main window.

#include "support/main_window_fixture.h"
#include "support/writer_process.h"
#include "system/available_memory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Drives the main window with files it must refuse and checks the one message box that follows. A
// table of cases each makes a file, tries to load it over a good map and compares caption, text,
// detail, status panel and store. Two further tests use the same fixture: one copies the box's
// content through the keyboard, the other changes the file in the middle of a read. What makes a
// file unreadable, such as another process or a lowered memory ceiling, has to last until the load
// returns.
const QString ReadError = QStringLiteral("Chyba při čtení souboru !");
const QString OutOfMemory = QStringLiteral("Nedostatek paměti !");

// The first line holds the start and each later one two open cells, so Lines(3) gives "S.", ".."
// and "..". A count of 257 is one line over the limit of 256.
std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i == 0 ? "S.\n" : "..\n";
    return text;
}

struct FailureCase {
    const char *name;
    // Makes the file in `dir` and returns its path; what it returns holds
    // the file so while the load runs.
    std::function<std::string(const TempDir &dir, std::shared_ptr<void> &holder)> make;
    // Kept per case because the out of memory box has a caption of its own, "Cestomer" instead of
    // "Chyba".
    QString caption;
    QString text;
    // Only the last line of the detail; the test puts the line with the path before it.
    QString reason;
};

const std::vector<FailureCase> &FailureCases()
{
    // Built once, at the first call, so the user check below runs once and the returned reference
    // stays valid.
    static const std::vector<FailureCase> cases = [] {
        std::vector<FailureCase> all = {
            {"missing",
             [](const TempDir &dir, std::shared_ptr<void> &) { return dir.PathOf("none.txt"); },
             "Chyba", ReadError, "Soubor neexistuje."},
            {"through a file as a folder",
             [](const TempDir &dir, std::shared_ptr<void> &) {
                 // The system reports a parent that is no folder with another error than a missing
                 // name, yet the same reason is expected for both.
                 return dir.Write("plain.txt", "SC\n") + "/map.txt";
             },
             "Chyba", ReadError, "Soubor neexistuje."},
            {"a folder", [](const TempDir &dir, std::shared_ptr<void> &) { return dir.Path(); },
             "Chyba", ReadError, "Nejde o obyčejný soubor, ale o složku, rouru nebo zařízení."},
            {"a FIFO",
             [](const TempDir &dir, std::shared_ptr<void> &) {
                 // Nobody writes to this pipe, so a plain blocking open for reading would hang
                 // here instead of failing.
                 const std::string fifo = dir.PathOf("fifo");
                 ::mkfifo(fifo.c_str(), 0600);
                 return fifo;
             },
             "Chyba", ReadError, "Nejde o obyčejný soubor, ale o složku, rouru nebo zařízení."},
            {"a device",
             [](const TempDir &, std::shared_ptr<void> &) { return std::string("/dev/zero"); },
             "Chyba", ReadError, "Nejde o obyčejný soubor, ale o složku, rouru nebo zařízení."},
            {"257 lines",
             [](const TempDir &dir, std::shared_ptr<void> &) {
                 return dir.Write("long.txt", Lines(257));
             },
             "Chyba", ReadError, "Soubor má víc řádků, než mapa pojme (nejvýš 256)."},
            {"open for writing",
             [](const TempDir &dir, std::shared_ptr<void> &holder) {
                 const std::string path = dir.Write("written.txt", "SC\n");
                 // The shared_ptr<void> remembers how to destroy the WriterProcess, so resetting
                 // the holder ends it properly.
                 holder = std::make_shared<WriterProcess>(path);
                 return path;
             },
             "Chyba", ReadError, "Soubor má otevřený k zápisu jiný program."},
            {"leased",
             [](const TempDir &dir, std::shared_ptr<void> &holder) {
                 const std::string path = dir.Write("leased.txt", "SC\n");
                 holder = std::make_shared<LeaseHolderProcess>(path);
                 return path;
             },
             "Chyba", ReadError, "Soubor má otevřený k zápisu jiný program."},
            {"larger than the memory allowed",
             [](const TempDir &dir, std::shared_ptr<void> &holder) {
                 SetMemoryBudgetCeiling(std::size_t{1} << 20);
                 // A shared_ptr made with a deleter calls it even for a null pointer. Letting go
                 // of the holder therefore lifts the ceiling again, and later cases do not run
                 // under 1 MiB.
                 holder = std::shared_ptr<void>(
                     nullptr, [](void *) { SetMemoryBudgetCeiling(static_cast<std::size_t>(-1)); });
                 // The line of 2 << 20 dots alone is 2 MiB, twice the ceiling of 1 << 20 bytes.
                 return dir.Write("large.txt", "SC\n" + std::string(2 << 20, '.') + '\n');
             },
             "Cestomer", OutOfMemory, "Soubor je větší, než kolik paměti smí program zabrat."},
        };
        // Root reads what it likes.
        if (::geteuid() != 0) {
            all.push_back({"not readable",
                           [](const TempDir &dir, std::shared_ptr<void> &) {
                               const std::string path = dir.Write("locked.txt", "SC\n");
                               ::chmod(path.c_str(), 0);
                               return path;
                           },
                           "Chyba", ReadError, "Soubor nemáte právo číst."});
        }
        return all;
    }();
    return cases;
}

using ReadFailure = MainWindowTest;

TEST_F(ReadFailure, TheBoxNamesTheFileAndWhyUnderItsText)
{
    for (const FailureCase &c : FailureCases()) {
        SCOPED_TRACE(c.name);
        LoadBytes("S.\n.C\n");
        // Taken after a good map is loaded, so the last check can tell that a failed load leaves
        // the earlier map's data as it was.
        const StoreSnapshot before = CurrentStore();
        std::shared_ptr<void> holder;
        const std::string path = c.make(dir, holder);
        // Each round expects exactly one box, so those of earlier rounds must be gone before the
        // load.
        Clear();
        Load(path);
        // Released only after the load, as the file must stay held during it, and before the
        // assertion that may leave the test.
        holder.reset();
        // An assertion rather than an expectation, because the next line takes the first box; a
        // failure ends the whole test, later cases included.
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        const DialogAnswerer::BoxSeen &box = answerer.Boxes()[0];
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, c.text);
        // For the device the detail is "Soubor: /dev/zero", a line break and the reason.
        EXPECT_EQ(box.detail, "Soubor: " + QString::fromStdString(path) + '\n' + c.reason);
        EXPECT_EQ(Panel(0), "Připraven");
        EXPECT_EQ(CurrentStore(), before);
    }
}

TEST_F(ReadFailure, CtrlCInTheBoxCopiesItsCaptionTextAndDetail)
{
    const std::string path = dir.Write("long.txt", Lines(257));
    QString copied;
    // The key has to be pressed while the box is still open, so it is done from this callback,
    // during the load below.
    answerer.WhileOpen = [&](QWidget *window) {
        // Windows other than a message box are passed over.
        if (qobject_cast<QMessageBox *>(window) == nullptr)
            return;
        // As a user types it: to the box's button with the focus.
        QWidget *focused = window->focusWidget();
        QTest::keyClick(focused != nullptr ? focused : window, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
    };
    Load(path);
    // If no box came up, the copied text is still empty and this fails.
    EXPECT_EQ(copied, "Chyba\nChyba při čtení souboru !\nSoubor: " + QString::fromStdString(path) +
                          "\nSoubor má víc řádků, než mapa pojme (nejvýš 256).");
}

// The file changes while it is read: its inode's change time moves at the
// read's first turn.
TEST_F(ReadFailure, AFileChangedWhileReadSaysSo)
{
    // Lines long enough that the read takes several of the window's turns.
    std::string text = Lines(1);
    // 200 lines of 256 KiB make about 50 MiB, while the 201 lines in all stay under the limit of
    // 256, so the line count cannot be the reason given.
    for (int i = 0; i < 200; ++i)
        text += std::string(256 << 10, '.') + '\n';
    const std::string path = dir.Write("changing.txt", text);
    // Changing the mode moves the change time but leaves the content alone, and the owner can
    // still read the file. It must be set up before the load starts.
    const DuringStage change(form.get(), "Načítám mapu...", [&] { ::chmod(path.c_str(), 0640); });
    Load(path);
    // Without this, a read that ended before the change was made would look like a change that
    // went unnoticed.
    ASSERT_TRUE(change.Done()) << "the read took no turn";
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].text, ReadError);
    EXPECT_EQ(answerer.Boxes()[0].detail,
              "Soubor: " + QString::fromStdString(path) + "\nSoubor se změnil, zatímco se četl.");
}

} // namespace
