// The maps a window remembers for the next run: the dialog of a new window
// opens in the folder of the map loaded last and offers the folders of the
// maps loaded last in its history; a store that cannot be written is no
// error.

#include "support/main_window_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using RememberedMapsTest = MainWindowTest;

// What the next window's dialog shows at its opening, cancelled.
DialogAnswerer::FileDialogSeen NextWindowsDialog(std::unique_ptr<TfrmMain> &form,
                                                 DialogAnswerer &answerer)
{
    form = std::make_unique<TfrmMain>();
    form->show();
    QApplication::setActiveWindow(form.get());
    answerer.Clear();
    answerer.CancelFileDialog();
    form->btnNacist->click();
    EXPECT_EQ(answerer.FileDialogs().size(), 1u);
    return answerer.FileDialogs().empty() ? DialogAnswerer::FileDialogSeen{}
                                          : answerer.FileDialogs().front();
}

std::string Folder(const TempDir &dir, int i)
{
    const std::string folder = dir.PathOf("maps" + std::to_string(i));
    std::filesystem::create_directories(folder);
    return folder;
}

TEST_F(RememberedMapsTest, ANewWindowOpensWhereTheLastMapWasAndOffersTheRecentFolders)
{
    // Nine maps in nine folders, the first one loaded again last but one,
    // and one that does not read, which is not remembered.
    std::vector<QString> folders;
    for (int i = 0; i < 9; ++i)
        folders.push_back(QString::fromStdString(Folder(dir, i)));
    for (int i = 0; i < 9; ++i)
        Load(dir.Write("maps" + std::to_string(i) + "/map.txt", "S.\n.C\n"));
    Load(dir.PathOf("maps0/map.txt"));
    Load(dir.Write("maps8/other.txt", "SC\n"));
    Load(dir.PathOf("maps5/none.txt"));
    ASSERT_EQ(Panel(0), "Připraven");

    const DialogAnswerer::FileDialogSeen seen = NextWindowsDialog(form, answerer);
    EXPECT_EQ(seen.directory, folders[8]);
    // The eight maps loaded last lie in seven folders, latest first; Qt's
    // dialog adds the folder it opens in.
    const QStringList recent{folders[8], folders[0], folders[7], folders[6],
                             folders[5], folders[4], folders[3]};
    EXPECT_EQ(seen.history.mid(0, recent.size()), recent);
    EXPECT_FALSE(seen.history.contains(folders[2])) << seen.history.join(' ').toStdString();

    // The store holds those maps and that folder, nothing else.
    QSettings store(QSettings::UserScope, QCoreApplication::applicationName(),
                    QCoreApplication::applicationName());
    EXPECT_EQ(store.allKeys(), (QStringList{"maps/lastFolder", "maps/recent"}));
    EXPECT_EQ(
        store.value("maps/recent").toStringList(),
        (QStringList{folders[8] + "/other.txt", folders[0] + "/map.txt", folders[8] + "/map.txt",
                     folders[7] + "/map.txt", folders[6] + "/map.txt", folders[5] + "/map.txt",
                     folders[4] + "/map.txt", folders[3] + "/map.txt"}));
}

TEST_F(RememberedMapsTest, AStoreThatCannotBeWrittenIsNoError)
{
    // A folder under a plain file: nobody, root neither, can make the store.
    const std::string blocker = dir.Write("blocker", "");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(blocker + "/settings"));
    form = std::make_unique<TfrmMain>();
    form->show();
    QApplication::setActiveWindow(form.get());
    const std::string folder = Folder(dir, 1);
    Load(dir.Write("maps1/map.txt", "S.\n.C\n"));
    EXPECT_EQ(Boxes(), std::vector<CaptionAndText>{});
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 5");

    // This window still opens where its map was, though nothing reached
    // the disk.
    Clear();
    answerer.CancelFileDialog();
    form->btnNacist->click();
    ASSERT_EQ(answerer.FileDialogs().size(), 1u);
    EXPECT_EQ(answerer.FileDialogs()[0].directory, QString::fromStdString(folder));
    EXPECT_EQ(Boxes(), (std::vector<CaptionAndText>{{"Chyba", "Zvolte mapu !"}}));
    EXPECT_FALSE(std::filesystem::exists(blocker + "/settings"));
}

} // namespace
