// The file-open dialog's settings across openings, answered through the real
// dialog.

#include "dialog_answerer.h"
#include "platform/file_names.h"
#include "platform/open_dialog.h"
#include "support/temp_dir.h"
#include "support/writer_process.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What the file named by `name` holds, opened by the bytes of the name.
std::string ContentsOf(const QString &name)
{
    const int fd = open(FileNameBytes(name).constData(), O_RDONLY);
    if (fd < 0)
        return "(cannot be opened)";
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

const QString Replacement(QChar(0xFFFD));

// Runs `rescue` on a thread of its own unless Done() comes within `limit`: a
// window's thread blocked in a read lets no timer of its own fire, and the
// test would hang instead of failing.
class BlockRescue {
public:
    BlockRescue(std::chrono::seconds limit, std::function<void()> rescue)
        : watch_([this, limit, rescue = std::move(rescue)] {
              std::unique_lock lock(mutex_);
              if (doneSignal_.wait_for(lock, limit, [this] { return done_; }))
                  return;
              rescued_ = true;
              lock.unlock();
              rescue();
          })
    {
    }
    ~BlockRescue() { Done(); }

    // Whether the rescue had to run.
    bool Done()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        doneSignal_.notify_all();
        if (watch_.joinable())
            watch_.join();
        const std::lock_guard lock(mutex_);
        return rescued_;
    }

private:
    std::mutex mutex_;
    std::condition_variable doneSignal_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread watch_;
};

// The row of the view's folder that reads `name`, invalid while there is none.
QModelIndex RowNamed(const QAbstractItemView &view, const QString &name, int column = 0)
{
    const QAbstractItemModel &model = *view.model();
    for (int row = 0; row < model.rowCount(view.rootIndex()); ++row) {
        const QModelIndex at = model.index(row, 0, view.rootIndex());
        if (at.data().toString() == name)
            return at.siblingAtColumn(column);
    }
    return {};
}

class OpenDialogTest : public testing::Test {
protected:
    OpenDialogTest()
    {
        dialog.Title = "Mapa";
        dialog.Filter = "TXT Mapy|*.txt|Všechny soubory|*.*";
    }

    TempDir dir;
    DialogAnswerer answerer;
    TOpenDialog dialog{nullptr};
};

TEST_F(OpenDialogTest, ShowsTitleAndFiltersWithEveryNameForStarDotStar)
{
    answerer.CancelFileDialog();
    dialog.Execute();
    ASSERT_EQ(answerer.FileDialogs().size(), 1u);
    const auto &shown = answerer.FileDialogs()[0];
    EXPECT_EQ(shown.title, "Mapa");
    EXPECT_EQ(shown.nameFilters, (QStringList{"TXT Mapy (*.txt)", "Všechny soubory (*)"}));
    EXPECT_EQ(shown.selectedNameFilter, "TXT Mapy");
    EXPECT_TRUE(shown.applicationModal);
}

TEST_F(OpenDialogTest, CancelReturnsFalseAndChangesNothing)
{
    dialog.FileName = "/tmp/earlier.txt";
    answerer.CancelFileDialog();
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/tmp/earlier.txt");
    EXPECT_EQ(dialog.FilterIndex, 1);
}

TEST_F(OpenDialogTest, ConfirmedChoiceSetsFullPathAndFilterForTheNextOpening)
{
    const std::string chosen = dir.Write("plan.map", "SC\n");
    answerer.ChooseFile(QString::fromStdString(chosen), 2);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName.toStdString(), chosen);
    EXPECT_EQ(dialog.FilterIndex, 2);

    answerer.CancelFileDialog();
    answerer.CancelFileDialog();
    dialog.Execute();
    dialog.Execute();
    ASSERT_EQ(answerer.FileDialogs().size(), 3u);
    for (std::size_t opening = 1; opening < 3; ++opening) {
        EXPECT_EQ(answerer.FileDialogs()[opening].preselectedFiles,
                  QStringList{QString::fromStdString(chosen)});
        EXPECT_EQ(answerer.FileDialogs()[opening].selectedNameFilter, "Všechny soubory");
    }
}

TEST_F(OpenDialogTest, TypedNameOfAFileThatDoesNotExistIsAccepted)
{
    const std::string missing = dir.PathOf("nowhere.txt");
    answerer.ChooseFile(QString::fromStdString(missing));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName.toStdString(), missing);
}

TEST_F(OpenDialogTest, NameFieldShowsTheWholePathOfTheLastFile)
{
    const std::string existing = dir.Write("plan.txt", "SC\n");
    const std::string missing = dir.PathOf("nowhere.txt");
    for (const std::string &path : {existing, missing}) {
        SCOPED_TRACE(path);
        dialog.FileName = QString::fromStdString(path);
        QString shown;
        answerer.WhileOpen = [&](QWidget *window) {
            // The folder's listing comes in later and must not rename the field.
            auto *model = window->findChild<QFileSystemModel *>();
            ASSERT_NE(model, nullptr);
            const QModelIndex folder = model->index(QString::fromStdString(dir.Path()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) > 0; }));
            QCoreApplication::processEvents();
            shown = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        };
        answerer.CancelFileDialog();
        dialog.Execute();
        EXPECT_EQ(shown.toStdString(), path);
    }

    answerer.WhileOpen = nullptr;
    answerer.ChooseFile(dialog.FileName);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName.toStdString(), missing);
}

// A Latin-2 "č" (byte 0xE8) is no UTF-8: Qt's own list leaves the file out.
// The dialog lists it with U+FFFD for the byte, beside its UTF-8 twin, and
// picking either, by a click and Open or by a double click, in the list or
// the detailed view, opens that file.
TEST_F(OpenDialogTest, ListsANameThatIsNotUtf8AndPickingItOpensThatFile)
{
    dir.Write("mapa-\xe8.txt", "Latin-2");
    dir.Write("mapa-\xc4\x8d.txt", "UTF-8");
    const QString folder = QString::fromStdString(dir.Path());
    const QString latin2 = "mapa-" + Replacement + ".txt";
    const QString utf8 = QStringLiteral("mapa-č.txt");
    const struct {
        QString shown;
        bool doubleClick;
        const char *viewButton;
        std::string contents;
    } picks[] = {
        {latin2, false, "listModeButton", "Latin-2"},
        {latin2, true, "listModeButton", "Latin-2"},
        {latin2, false, "detailModeButton", "Latin-2"},
        {latin2, true, "detailModeButton", "Latin-2"},
        {utf8, false, "listModeButton", "UTF-8"},
        {utf8, true, "detailModeButton", "UTF-8"},
    };
    for (const auto &pick : picks) {
        SCOPED_TRACE(pick.shown.toStdString() + ", " + pick.viewButton +
                     (pick.doubleClick ? ", double click" : ""));
        answerer.WhileOpen = [&](QWidget *window) {
            auto *button = window->findChild<QAbstractButton *>(pick.viewButton);
            ASSERT_NE(button, nullptr);
            button->click();
        };
        answerer.PickFile(folder, pick.shown, 1, pick.doubleClick);
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(answerer.FileDialogs().back().pickedName, pick.shown);
        EXPECT_EQ(ContentsOf(dialog.FileName), pick.contents);
        EXPECT_EQ(QFileInfo(dialog.FileName).path(), folder);
    }
    // The UTF-8 name comes back as Qt reads it.
    EXPECT_EQ(dialog.FileName, folder + "/" + utf8);
}

// Bytes 0xE8 and 0xE9 both read as U+FFFD: two rows that look alike, each its
// own file. A path typed as the dialog shows names, folders' too, is the file
// it reads as, when there is one; of two, neither, and the path stays one
// that names nothing.
TEST_F(OpenDialogTest, NamesThatReadAlikeAreNotConfused)
{
    dir.Write("x\xe8.txt", "e8");
    dir.Write("x\xe9.txt", "e9");
    dir.Write("y\xe8.txt", "y");
    ASSERT_EQ(mkdir(dir.PathOf("d\xe8").c_str(), 0700), 0);
    dir.Write("d\xe8/in.txt", "in");
    const QString folder = QString::fromStdString(dir.Path());
    const QString alike = "x" + Replacement + ".txt";
    std::set<std::string> picked;
    for (int occurrence : {1, 2}) {
        answerer.PickFile(folder, alike, occurrence);
        ASSERT_TRUE(dialog.Execute());
        const std::string contents = ContentsOf(dialog.FileName);
        picked.insert(contents);
        EXPECT_EQ(FileNameBytes(dialog.FileName).toStdString(),
                  dir.PathOf(contents == "e8" ? "x\xe8.txt" : "x\xe9.txt"));
    }
    EXPECT_EQ(picked, (std::set<std::string>{"e8", "e9"}));

    // The last choice left in the name field, as it reads, is still that file.
    const QString last = dialog.FileName;
    answerer.ChooseFile(ShownFileName(FileNameBytes(last)));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, last);

    const struct {
        QString typed;
        std::string contents;
    } typings[] = {
        {folder + "/y" + Replacement + ".txt", "y"},
        {folder + "/d" + Replacement + "/in.txt", "in"},
        {folder + "/" + alike, "(cannot be opened)"},
    };
    for (const auto &typing : typings) {
        SCOPED_TRACE(typing.typed.toStdString());
        answerer.ChooseFile(typing.typed);
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(ContentsOf(dialog.FileName), typing.contents);
    }
    EXPECT_EQ(dialog.FileName, folder + "/" + alike);
}

// The files added follow the dialog's filters as Qt's own do, also when the
// user switches the filter in the open dialog; hidden files stay out, and so
// do folders, which Qt's list cannot open.
TEST_F(OpenDialogTest, NamesThatAreNotUtf8FollowTheFilters)
{
    for (const char *name : {"plain.txt", "x\xe8.txt", "z\xe8.dat", ".w\xe8.txt"})
        dir.Write(name, "SC\n");
    ASSERT_EQ(mkdir(dir.PathOf("d\xe8").c_str(), 0700), 0);
    const QString folder = QString::fromStdString(dir.Path());
    const QString x = "x" + Replacement + ".txt";
    const QString z = "z" + Replacement + ".dat";
    const auto listed = [&] {
        QStringList rows = answerer.FileDialogs().back().listed;
        rows.sort();
        return rows;
    };
    answerer.PickFile(folder, x);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(listed(), (QStringList{"plain.txt", x}));

    // The dialog opens at the folder of the last file; once its list is in,
    // the user switches to every name.
    answerer.WhileOpen = [&](QWidget *window) {
        auto *view = window->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !view->model()
                        ->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, x,
                                1, Qt::MatchExactly)
                        .isEmpty();
        }));
        auto *types = window->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        QTest::keyClick(types, Qt::Key_Down);
    };
    answerer.PickFile(folder, z);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(listed(), (QStringList{"plain.txt", x, z}));
    EXPECT_EQ(dialog.FilterIndex, 2);
}

// Qt's file model guesses each file's type on the window's thread, from the
// file's content unless told otherwise: a file whose opening blocks (a FIFO,
// a file another program holds a lease on, /proc/kmsg for root) would freeze
// the window for good. The dialog lists such files, with their types read
// from their names, and closes at once. A thread of the test's own frees what
// the window blocks on, late, so that the fault fails the test instead of
// hanging it.
TEST_F(OpenDialogTest, ListsFilesWhoseOpeningBlocksWithoutOpeningThem)
{
    // Names without an extension, which only the content could tell a type of.
    const std::string fifo = dir.PathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dir.Write("map.txt", "SC\n");
    dir.Write("leased", "SC\n");
    dir.Write("leased-\xe8", "SC\n");
    LeaseHolderProcess lease(dir.PathOf("leased"));
    LeaseHolderProcess nonUtf8Lease(dir.PathOf("leased-\xe8"));
    BlockRescue rescue(std::chrono::seconds(20), [&] {
        lease.Release();
        nonUtf8Lease.Release();
        // A reader waiting on the FIFO gets its end of file.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    });

    const QString folder = QString::fromStdString(dir.Path());
    const QString nonUtf8 = "leased-" + Replacement;
    const QMimeDatabase types;
    const QString leasedType =
        types.mimeTypeForFile("leased", QMimeDatabase::MatchExtension).comment();
    const QString mapType =
        types.mimeTypeForFile("map.txt", QMimeDatabase::MatchExtension).comment();
    QStringList shown;
    answerer.WhileOpen = [&](QWidget *window) {
        // The detailed view shows each file's type.
        auto *button = window->findChild<QAbstractButton *>("detailModeButton");
        ASSERT_NE(button, nullptr);
        button->click();
        auto *view = window->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QStringList names{"map.txt", "leased", nonUtf8};
        const auto typesShown = [&] {
            shown.clear();
            for (const QString &name : names)
                shown << RowNamed(*view, name, 2).data().toString();
            return !shown.contains(QString());
        };
        EXPECT_TRUE(QTest::qWaitFor(typesShown, 10000));
    };
    dialog.FileName = QString::fromStdString(dir.PathOf("map.txt"));
    dialog.FilterIndex = 2;
    answerer.PickFile(folder, "leased");
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(rescue.Done()) << "the window waited on a file's content";
    EXPECT_EQ(dialog.FileName.toStdString(), dir.PathOf("leased"));
    EXPECT_EQ(shown, (QStringList{mapType, leasedType, leasedType}));
}

// The folders of the kernel's own files, whose reads may block or have
// effects: the dialog lists them and closes.
TEST_F(OpenDialogTest, OpensAndClosesInTheSystemsOwnFolders)
{
    const struct {
        const char *file;
        const char *listed;
    } folders[] = {{"/proc/cpuinfo", "self"}, {"/sys/power", "kernel"}, {"/dev/null", "shm"}};
    for (const auto &folder : folders) {
        SCOPED_TRACE(folder.file);
        if (!QFileInfo::exists(QFileInfo(folder.file).absolutePath() + "/" + folder.listed))
            continue;
        const BlockRescue rescue(std::chrono::seconds(30), [&] {
            std::fprintf(stderr, "The dialog blocked the window in the folder of %s\n",
                         folder.file);
            std::_Exit(1);
        });
        bool listed = false;
        answerer.WhileOpen = [&](QWidget *window) {
            auto *view = window->findChild<QAbstractItemView *>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            listed = QTest::qWaitFor([&] { return RowNamed(*view, folder.listed).isValid(); });
            // What the model learns of each file comes in batches after the listing.
            QTest::qWait(300);
        };
        dialog.FileName = folder.file;
        answerer.CancelFileDialog();
        EXPECT_FALSE(dialog.Execute());
        EXPECT_TRUE(listed);
    }
}

} // namespace
