// The file-open dialog's settings across openings, answered through the real
// dialog.

#include "dialog_answerer.h"
#include "platform/open_dialog.h"
#include "support/temp_dir.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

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

} // namespace
