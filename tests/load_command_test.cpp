// The load command through the real main window: the file dialog and the
// message boxes are answered through the event loop as a user would.

#include "platform/application.h"
#include "platform/file_names.h"
#include "support/main_window_fixture.h"
#include "support/writer_process.h"

#include <QDir>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace std::string_literals;

namespace {

// Each test arranges a load, runs it through the real window and compares four things: the status
// panels, the message boxes, the map store and the dialog's file. What the answerer is to do is
// set first, because a click comes back only after its dialog and boxes have been answered. Loads
// from the dialog, the command line and a drop are held to the same results. The map store
// outlives a single load, so a test that wants to see a failed or refused load often puts a known
// map there first, or resets it.
const QString ReadError = QStringLiteral("Chyba při čtení souboru !");

using LoadCommand = MainWindowTest;
using Store = StoreSnapshot;
using Boxes_ = std::vector<CaptionAndText>;

TEST_F(LoadCommand, StartsReadyWithNoRoutesCounted)
{
    EXPECT_EQ(form->Caption(), "Cestomer");
    EXPECT_EQ(form->btnNacist->Caption(), "Načíst mapu");
    ASSERT_EQ(form->sbStatus->PanelCount(), 2);
    EXPECT_EQ(form->sbStatus->PanelWidth(0), 100);
    EXPECT_EQ(Panel(0), "Připraven");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 0");
}

TEST_F(LoadCommand, FirstClickCancelledAsksForAMap)
{
    // The cancel is set up before the click: the box is already on record when `click()` returns,
    // so there is no later moment to answer the dialog.
    answerer.CancelFileDialog();
    form->btnNacist->click();

    ASSERT_EQ(answerer.Boxes().size(), 1u);
    const auto &box = answerer.Boxes()[0];
    EXPECT_EQ(box.caption, "Chyba");
    EXPECT_EQ(box.text, "Zvolte mapu !");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.applicationModal);
    // A cancelled dialog stops before any reading, so the panel behind the box still says ready. A
    // failed read shows its box behind "Načítám mapu..." instead.
    EXPECT_EQ(PanelsBehindBoxes(), std::vector<QString>{"Připraven"});
    EXPECT_EQ(Panel(0), "Připraven");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 0");
    EXPECT_EQ(MapWidth, 0);
    EXPECT_EQ(MapHeight, 0);
}

TEST_F(LoadCommand, GoodLoadEndsDoneAndCancelKeepsTheMap)
{
    // Both ends lie on a diagonal, and the shortest route is that single step. The store therefore
    // holds the map with the route drawn in: S and C have both become O, and the two free cells
    // stay dots.
    Load(dir.Write("map.txt", "S.\n.C\n"));
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_EQ(Panel(0), "Hotovo !");
    const Store loaded{2, 2, {"O.", ".O"}};
    EXPECT_EQ(CurrentStore(), loaded);

    // The dialog's cancel is an error box here too, but it leaves the loaded map, route marks
    // included, and takes the panel from done back to ready.
    answerer.CancelFileDialog();
    form->btnNacist->click();
    EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", "Zvolte mapu !"}}));
    EXPECT_EQ(Panel(0), "Připraven");
    EXPECT_EQ(CurrentStore(), loaded);
}

TEST_F(LoadCommand, UnreadableNamesFailAndKeepThePreviousMap)
{
    const std::string good = dir.Write("good.txt", "S..\n.XC\n");
    const std::string folder = dir.PathOf("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir.PathOf("fifo");
    // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a load that simply opened the name would hang the test instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The bytes are a good map, so the read error expected for this name has to come from
    // `writer`. That object must live until the loop has finished.
    const std::string written = dir.Write("written.txt", "SC\n");
    WriterProcess writer(written);

    for (const std::string &name : {dir.PathOf("missing.txt"), folder, fifo, written}) {
        SCOPED_TRACE(name);
        // The good map is loaded anew for each name, so every failure has a store to preserve.
        // `Clear()` then drops what that first load left on record, and the boxes and panels
        // compared below are those of the failing load.
        Load(good);
        const Store before = CurrentStore();
        Clear();
        Load(name);

        EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", ReadError}}));
        EXPECT_EQ(PanelsBehindBoxes(), std::vector<QString>{"Načítám mapu..."});
        EXPECT_EQ(Panel(0), "Připraven");
        EXPECT_EQ(CurrentStore(), before);
        // The dialog keeps the name that failed although the store keeps the older map: the two
        // may disagree after an error.
        EXPECT_EQ(form->odMapa->FileName.toStdString(), name);
    }
}

TEST_F(LoadCommand, SecondOpeningStartsAtTheLastFileAndFilter)
{
    const std::string first = dir.Write("first.map", "SC\n");
    // The second argument is the filter to pick, counted from 1: 2 is "Všechny soubory", the one
    // that matches a `.map` name.
    Load(first, 2);
    answerer.CancelFileDialog();
    form->btnNacist->click();

    ASSERT_EQ(answerer.FileDialogs().size(), 2u);
    const auto &opening = answerer.FileDialogs();
    EXPECT_EQ(opening[0].title, "Mapa");
    EXPECT_EQ(opening[0].nameFilters, (QStringList{"TXT Mapy (*.txt)", "Všechny soubory (*)"}));
    // The selected filter is reported without its pattern, unlike the entries of `nameFilters`.
    EXPECT_EQ(opening[0].selectedNameFilter, "TXT Mapy");
    EXPECT_TRUE(opening[0].applicationModal);
    EXPECT_EQ(opening[1].preselectedFiles, QStringList{QString::fromStdString(first)});
    EXPECT_EQ(opening[1].selectedNameFilter, "Všechny soubory");
    EXPECT_EQ(form->odMapa->FilterIndex, 2);
}

struct LineCase {
    const char *name;
    // A `std::string`, as a map may hold NUL: the `s` suffix on that case keeps the bytes after
    // it. Literals are split after `\x1A` and `\xBF` because a following a to f would be read as
    // another hex digit of the escape.
    std::string bytes;
    // Width, height and rows. The width is that of the last line, so longer rows are cut and
    // shorter ones filled with spaces: "abcde", "abc", "abc" gives 3 by 3 with "abc" first, and an
    // empty last line gives width 0 with every row empty.
    Store expected;
};

// The file's bytes, and the store they give.
const LineCase LineCases[] = {
    {"lf", "abc\ndef\n", {3, 2, {"abc", "def"}}},
    {"crlf", "abc\r\ndef\r\n", {3, 2, {"abc", "def"}}},
    {"no break after the last line", "abc\r\ndef", {3, 2, {"abc", "def"}}},
    {"cr inside a line vanishes", "ab\rcd\n", {4, 1, {"abcd"}}},
    {"cr alone separates nothing", "ab\rcd\ref\r", {6, 1, {"abcdef"}}},
    {"empty file", "", {0, 0, {}}},
    {"single line feed", "\n", {0, 1, {""}}},
    {"single carriage return", "\r", {0, 1, {""}}},
    {"bytes after the last lf make a line", "ab\n\r", {0, 2, {"", ""}}},
    {"empty line at the end takes the width", "abc\ndef\n\n", {0, 3, {"", "", ""}}},
    {"width from the last line", "abcde\nabc\nabc\n", {3, 3, {"abc", "abc", "abc"}}},
    {"short line inside reads as plain cells", "abc\n\nabc\n", {3, 3, {"abc", "   ", "abc"}}},
    {"ctrl-z first byte",
     "\x1A"
     "abc\n",
     {0, 0, {}}},
    {"ctrl-z at a line start ends the file",
     "ab\ncd\n\x1A"
     "ef\ngh\n",
     {2, 2, {"ab", "cd"}}},
    {"ctrl-z after the last lf adds no row", "ab\ncd\n\x1A", {2, 2, {"ab", "cd"}}},
    {"ctrl-z inside a line ends it and the file",
     "abc\nde\x1A"
     "f\nghi\n",
     {2, 2, {"ab", "de"}}},
    {"byte-order mark is three cells",
     "\xEF\xBB\xBF"
     "ab\nabcde\n",
     {5,
      2,
      {"\xEF\xBB\xBF"
       "ab",
       "abcde"}}},
    {"nul and tab are cells", "a\0b\tc\n"s, {5, 1, {"a\0b\tc"s}}},
    {"a line of 1000 bytes", std::string(1000, '.') + "\n", {1000, 1, {std::string(1000, '.')}}},
    {"256 lines fill the store",
     [] {
         // 256 lines is the largest height that loads; one more is refused in the test after the
         // table's.
         std::string bytes;
         for (int i = 0; i < 256; ++i)
             bytes += "ab\n";
         return bytes;
     }(),
     {2, 256, std::vector<std::string>(256, "ab")}},
};

TEST_F(LoadCommand, FileLinesBecomeMapRows)
{
    for (const LineCase &line : LineCases) {
        SCOPED_TRACE(line.name);
        // The boxes of the case before must go, or the single box expected below would be one of
        // several.
        answerer.Clear();
        Load(dir.Write("lines.txt", line.bytes));
        // None of these maps has a start; the read itself reports nothing.
        EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", "Mapa nemá začátek !"}}));
        // A map with no start is still a finished load: the box comes up, the panel says done and
        // the rows stay in the store.
        EXPECT_EQ(Panel(0), "Hotovo !");
        EXPECT_EQ(CurrentStore(), line.expected);
    }
}

TEST_F(LoadCommand, MoreThan256LinesFailAndKeepThePreviousMap)
{
    Load(dir.Write("small.txt", "SC\n"));
    std::string bytes;
    for (int i = 0; i < 257; ++i)
        bytes += "X.\n";
    answerer.Clear();
    Load(dir.Write("long.txt", bytes));

    EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", ReadError}}));
    EXPECT_EQ(CurrentStore(), (Store{2, 1, {"OO"}}));
    // The failed file's second row is "X.". Had its rows gone into the store as they were read,
    // one would be left here, past the height of 1 that the old map has.
    EXPECT_EQ(MapRows[1], "");
}

// Nothing reads the rows past the map: a shorter map empties them, so that
// a large map before keeps no memory there.
TEST_F(LoadCommand, ShorterMapEmptiesTheRowsBeyondItsHeight)
{
    Load(dir.Write("ten.txt", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"));
    Load(dir.Write("four.txt", "a\nb\nc\nd\n"));
    EXPECT_EQ(CurrentStore(), (Store{1, 4, {"a", "b", "c", "d"}}));
    // Row 4 is the first beyond the new height and row 9 the last of the old map, so both ends of
    // the range to be emptied are looked at.
    EXPECT_EQ(MapRows[4], "");
    EXPECT_EQ(MapRows[9], "");
}

TEST_F(LoadCommand, EnterAndSpaceOnTheButtonRunTheCommand)
{
    // Return and Enter are separate keys in Qt, the main one and the keypad's, so each is pressed.
    // Clearing first makes the count of one dialog belong to this key.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        answerer.Clear();
        answerer.CancelFileDialog();
        QTest::keyClick(form->btnNacist, key);
        EXPECT_EQ(answerer.FileDialogs().size(), 1u) << key;
    }
}

// What one load showed and left: panel 0 at each change, the boxes, the store
// and the dialog's file.
struct LoadSeen {
    // Filled by the hook on the status bar while the load runs, so passing stages are seen and not
    // just the last.
    std::vector<QString> stages;
    Boxes_ boxes;
    Store store;
    QString fileName;

    // Defaulted, so a member added later is compared as well without a change here.
    bool operator==(const LoadSeen &) const = default;
};

// GoogleTest finds this by argument lookup and uses it when a comparison fails. Boxes appear as a
// count, so two loads that differ just in a box's text print alike.
void PrintTo(const LoadSeen &seen, std::ostream *out)
{
    *out << "stages {";
    for (const QString &stage : seen.stages)
        *out << " \"" << stage.toStdString() << "\"";
    *out << " } boxes " << seen.boxes.size() << " store ";
    PrintTo(seen.store, out);
    *out << " file " << seen.fileName.toStdString();
}

// A drag of `data` comes over the form; returns whether the form takes it.
bool DragEnters(QWidget &target, const QMimeData &data)
{
    // The event is on the stack and `data` remains the caller's. `sendEvent` delivers at once, so
    // the form's answer can be read from the event on the next line.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    return enter.isAccepted();
}

// Sends the drop with no drag before it, which lets a test check that the form refuses one that
// arrives on its own.
bool Drops(QWidget &target, const QMimeData &data)
{
    QDropEvent drop(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

// A refused drag ends here, as with a real one: the drop is not sent at all.
bool DragAndDrop(QWidget &target, const QMimeData &data)
{
    return DragEnters(target, data) && Drops(target, data);
}

// The caller owns the result; the tests put it in a `unique_ptr` that lives past the events
// pointing to it.
QMimeData *FileUrls(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Runs one load by any of three ways and gathers what could be seen of it in a `LoadSeen`, so that
// the ways can be compared as whole values, with the dialog as the measure.
class OtherWaysToLoad : public LoadCommand {
protected:
    enum class Way { Dialog, CommandLine, Drop };

    // Loads `path` the one way, from the ready state of a fresh window.
    LoadSeen LoadBy(Way way, const QString &path)
    {
        form = std::make_unique<TfrmMain>();
        form->show();
        // A new window alone does not empty the map store, so the program's state is reset too.
        // Otherwise a failed load would show the map of the run before.
        ResetProgramState();
        Clear();
        LoadSeen seen;
        // Set after the window is ready and cleared, so the stages hold this load's changes only.
        // Panel 1 changes as well and is left out by the index.
        form->sbStatus->OnPanelTextChange = [&](int index) {
            if (index == 0)
                seen.stages.push_back(Panel(0));
        };
        switch (way) {
        case Way::Dialog:
            Load(path.toStdString());
            break;
        case Way::CommandLine:
            // This only asks for the load; it runs when the event loop turns, hence
            // `processEvents()` before anything is gathered.
            form->LoadAtStart(path);
            QCoreApplication::processEvents();
            break;
        case Way::Drop: {
            const std::unique_ptr<QMimeData> data(FileUrls({path}));
            EXPECT_TRUE(DragAndDrop(*form, *data));
            QCoreApplication::processEvents();
            break;
        }
        }
        // The hook refers to the local `seen`, while the form lives on after the return. Left in
        // place, the next panel change would write to a dead object.
        form->sbStatus->OnPanelTextChange = nullptr;
        seen.boxes = Boxes();
        seen.store = CurrentStore();
        seen.fileName = form->odMapa->FileName;
        return seen;
    }
};

TEST_F(OtherWaysToLoad, CommandLineAndDropLoadAsTheDialogDoes)
{
    const QString good = QString::fromStdString(dir.Write("good.txt", "S.\n.C\n"));
    const QString missing = QString::fromStdString(dir.PathOf("missing.txt"));
    const LoadSeen loaded = LoadBy(Way::Dialog, good);
    // The dialog's results are pinned to exact values first. Without that, the comparisons below
    // would also pass if all three ways went wrong alike.
    ASSERT_EQ(loaded.stages, (std::vector<QString>{"Načítám mapu...", "Hledám cestu...",
                                                   "Kreslím mapu...", "Hotovo !"}));
    ASSERT_EQ(loaded.store, (Store{2, 2, {"O.", ".O"}}));
    const LoadSeen failed = LoadBy(Way::Dialog, missing);
    ASSERT_EQ(failed.boxes, (Boxes_{{"Chyba", ReadError}}));

    for (Way way : {Way::CommandLine, Way::Drop}) {
        SCOPED_TRACE(way == Way::Drop ? "drop" : "command line");
        EXPECT_EQ(LoadBy(way, good), loaded);
        EXPECT_EQ(LoadBy(way, missing), failed);
    }
}

TEST_F(LoadCommand, FileOnTheCommandLineIsTakenFromTheCurrentFolderAndPrefillsTheDialog)
{
    const std::string path = dir.Write("here.txt", "SC\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path())));
    form->LoadAtStart(QStringLiteral("here.txt"));
    // The folder is put back before the load has run, so the relative name must be made absolute
    // inside `LoadAtStart`. Resolved later, "here.txt" would be looked for in the old folder.
    QDir::setCurrent(before);
    EXPECT_EQ(Panel(0), "Připraven") << "nothing before the message loop runs";

    QCoreApplication::processEvents();
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(CurrentStore(), (Store{2, 1, {"OO"}}));
    answerer.CancelFileDialog();
    form->btnNacist->click();
    ASSERT_EQ(answerer.FileDialogs().size(), 1u);
    EXPECT_EQ(answerer.FileDialogs()[0].preselectedFiles,
              QStringList{QString::fromStdString(path)});
}

// A name that is not UTF-8 (here a Latin-2 "č", byte 0xE8) is still the
// file's: it loads when picked in the dialog, which lists it with U+FFFD for
// the byte, from the command line and by a drop.
TEST_F(LoadCommand, ANameThatIsNotUtf8LoadsFromTheDialogTheCommandLineAndADrop)
{
    const QByteArray path = QByteArray::fromStdString(dir.Write("mapa\xe8.txt", "SC\n"));
    // The name as the program itself carries it, made from the raw bytes. It differs from the text
    // with U+FFFD that the dialog shows, and it is what `FileName` must hold after the pick.
    const QString name = FileNameFromBytes(path);
    answerer.PickFile(QString::fromStdString(dir.Path()), QStringLiteral("mapa\uFFFD.txt"));
    form->btnNacist->click();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 1");
    EXPECT_EQ(CurrentStore(), (Store{2, 1, {"OO"}}));
    EXPECT_EQ(form->odMapa->FileName, name);

    // The same map is loaded three times, so the store is emptied between the ways; otherwise a
    // load that did nothing would pass on the map before it.
    ResetProgramState();
    form->LoadAtStart(name);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(CurrentStore(), (Store{2, 1, {"OO"}}));

    ResetProgramState();
    auto data = std::make_unique<QMimeData>();
    // The URL is built from the bytes, so 0xE8 becomes %E8 and the slashes stay.
    // `QUrl::fromLocalFile` takes a `QString` and would encode the letter as UTF-8, naming another
    // file.
    data->setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
    EXPECT_TRUE(DragAndDrop(*form, *data));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(CurrentStore(), (Store{2, 1, {"OO"}}));
}

TEST_F(LoadCommand, OnlyOneLocalFileIsTakenByADrag)
{
    const QString a = QString::fromStdString(dir.Write("a.txt", "SC\n"));
    const QString b = QString::fromStdString(dir.Write("b.txt", "SC\n"));
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl(QStringLiteral("https://example.org/map.txt"))});
    auto text = std::make_unique<QMimeData>();
    // The text is the path of a good map, yet it is text and not a URL, so it must be refused like
    // the web address. The pair is refused for its number alone: either file could be loaded by
    // itself.
    text->setText(a);
    const std::unique_ptr<QMimeData> two(FileUrls({a, b}));
    for (const QMimeData *data : {web.get(), text.get(), two.get()}) {
        EXPECT_FALSE(DragAndDrop(*form, *data)) << data->formats().join(u' ').toStdString();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(Panel(0), "Připraven");
    EXPECT_TRUE(answerer.Boxes().empty());
}

TEST_F(LoadCommand, DragDuringALoadIsRefused)
{
    const std::string dropped = dir.Write("dropped.txt", "SC\n");
    const std::unique_ptr<QMimeData> data(FileUrls({QString::fromStdString(dropped)}));
    // Both start as true, so the test fails if the hook is not called for one of the two windows.
    bool takenDuringDialog = true;
    bool takenDuringBox = true;
    answerer.WhileOpen = [&](QWidget *window) {
        bool &taken =
            qobject_cast<QMessageBox *>(window) != nullptr ? takenDuringBox : takenDuringDialog;
        // Neither the drag nor a drop that comes anyway is taken.
        taken = DragEnters(*form, *data) || Drops(*form, *data);
    };
    // A missing file brings up both windows in one load: the file dialog first, then the error
    // box.
    Load(dir.PathOf("missing.txt"));
    // Gives a drop that was wrongly taken the chance to load. `dropped.txt` is a good map two
    // cells wide, so the width of 0 below would change.
    QCoreApplication::processEvents();

    EXPECT_FALSE(takenDuringDialog);
    EXPECT_FALSE(takenDuringBox);
    EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", ReadError}}));
    EXPECT_EQ(form->odMapa->FileName.toStdString(), dir.PathOf("missing.txt"));
    EXPECT_EQ(MapWidth, 0);
}

TEST(ProgramEnd, ClosingTheMainWindowEndsTheMessageLoop)
{
    Application->CreateForm(frmMain);
    bool closed = false;
    // Queued before `Run()`, which blocks, and fired once the loop turns. If closing the window
    // did not end the loop, `Run()` would not return. The form must be created first, since the
    // timer is tied to it.
    QTimer::singleShot(0, frmMain, [&] { closed = frmMain->close(); });
    Application->Run();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(frmMain->isVisible());
}

} // namespace
