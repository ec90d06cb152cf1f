/*
 * Builds a main window for each test, drives it by clicks and keys, and reads the global map store
 * back as a value that tests can compare. SetUp empties the shared store before it makes the
 * window; a load then gives the answerer its file before it clicks the button, as the dialog needs
 * the answer once it opens. DuringStage polls from the event loop, so test code can run in the
 * middle of a command.
 */
#include "support/main_window_fixture.h"

#include "platform/application.h"
#include "system/available_memory.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <cstddef>

StoreSnapshot CurrentStore()
{
    StoreSnapshot store{MapWidth, MapHeight, {}};
    for (std::int32_t y = 0; y < MapHeight; ++y) {
        std::string row;
        // Exactly MapWidth cells are read through MapCell, so the row does not depend on how long
        // the string in MapRows is.
        for (std::int32_t x = 0; x < MapWidth; ++x)
            row += MapCell(x, y);
        store.rows.push_back(row);
    }
    return store;
}

void PrintTo(const StoreSnapshot &store, std::ostream *out)
{
    *out << store.width << "x" << store.height << " {";
    for (const std::string &row : store.rows)
        *out << " \"" << row << "\"";
    *out << " }";
}

void ResetProgramState()
{
    // Assigning an empty string would keep each row's buffer.
    for (std::string &row : MapRows)
        std::string().swap(row);
    MapWidth = 0;
    MapHeight = 0;
    FoundPaths.clear();
    SetMemAvailableReader({});
    SetMemoryBudgetCeiling(static_cast<std::size_t>(-1));
}

void ExpectEveryStageTextFitsPanelZero(const TfrmMain &form)
{
    const QFontMetrics metrics(form.sbStatus->font());
    // The panel's text area: 3 pixels in from its sides.
    const int room = form.sbStatus->PanelRect(0).width() - 2 * 3;
    for (const char *text :
         {Texts::Ready, Texts::Reading, Texts::Searching, Texts::Drawing, Texts::Done}) {
        // A panel 100 pixels wide leaves 94: a text of 94 passes, one of 95 is reported by name,
        // and the loop still checks the rest.
        EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(text)), room) << text;
    }
}

void MainWindowTest::SetUp()
{
    ResetProgramState();
    // A store of the test's own: no test sees the maps another remembered.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir.PathOf("settings")));
    // QSettings::setPath does not affect QSettings objects that already exist, so the window is
    // made after it.
    form = std::make_unique<TfrmMain>();
    form->show();
    QApplication::setActiveWindow(form.get());
    // The cast gives null for a window of another kind, such as a file dialog, so only message
    // boxes add an entry.
    answerer.WhileOpen = [this](QWidget *window) {
        if (qobject_cast<QMessageBox *>(window) != nullptr)
            behindBoxes.push_back(Panel(0));
    };
}

void MainWindowTest::Load(const std::string &path, int filterIndex)
{
    answerer.ChooseFile(QString::fromStdString(path), filterIndex);
    form->btnNacist->click();
}

void MainWindowTest::Type(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : form.get(), key, modifiers);
}

void MainWindowTest::LoadBytes(const std::string &bytes)
{
    Load(dir.Write("map.txt", bytes));
}

std::vector<CaptionAndText> MainWindowTest::Boxes() const
{
    std::vector<CaptionAndText> boxes;
    for (const auto &box : answerer.Boxes())
        boxes.emplace_back(box.caption, box.text);
    return boxes;
}

void MainWindowTest::Clear()
{
    answerer.Clear();
    behindBoxes.clear();
}

DuringStage::DuringStage(const TfrmMain *window, QString stage, std::function<void()> during,
                         std::function<bool()> ready)
{
    poll_.setInterval(0);
    QObject::connect(&poll_, &QTimer::timeout,
                     [this, window, stage = std::move(stage), during = std::move(during),
                      ready = std::move(ready)] {
                         if (done_ || !Application->CommandRunning() ||
                             window->sbStatus->PanelText(0) != stage || !ready())
                             return;
                         // Set before the call: if during() runs an event loop of its own, the
                         // timer can fire again inside it, and done_ then stops a second run.
                         done_ = true;
                         during();
                     });
    poll_.start();
}
