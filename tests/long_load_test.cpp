// Loads whose count takes longer than anyone waits: the window shows that it
// works and how far, Escape stops the count, the machine running short of
// memory stops it too, and either way the map shows with its shortest route.

#include "main.h"
#include "map_shapes.h"
#include "platform/application.h"
#include "support/main_window_fixture.h"
#include "system/available_memory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Boxes_ = std::vector<CaptionAndText>;
using Clock = std::chrono::steady_clock;

// An open map of `size` × `size` cells with 'S' and 'C' in opposite corners:
// from 12 × 12 on its count runs for hours, its shortest route is the diagonal.
std::vector<std::string> OpenCorners(std::size_t size)
{
    std::vector<std::string> rows(size, std::string(size, '.'));
    rows.front().front() = 'S';
    rows.back().back() = 'C';
    return rows;
}

std::vector<std::string> Diagonal(std::vector<std::string> rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i][i] = 'O';
    return rows;
}

// What the window showed at one moment of a running load.
struct Moment {
    bool buttonEnabled = true;
    bool busyCursor = false;
    bool progressShown = false;
    bool progressBusy = false;
    int progress = -1;
    int gridRows = 0;
    int gridCols = 0;
    QString count;
    QString progressText; // beside the bar
    QString progressTip;
    QString shownCount; // as drawn, elided where it does not fit
    QString shownProgressText;
};

Moment Now(const TfrmMain &form)
{
    const TStatusBar &bar = *form.sbStatus;
    return {form.btnNacist->isEnabled(),
            form.cursor().shape() == Qt::BusyCursor,
            bar.ProgressShown(),
            bar.ProgressBusy(),
            bar.Progress(),
            form.dgMapa->RowCount(),
            form.dgMapa->ColCount(),
            bar.PanelText(1),
            bar.ProgressText(),
            bar.ProgressToolTip(),
            bar.ShownPanelText(1),
            bar.ShownProgressText()};
}

// The time the load has taken and the memory its count holds of its
// budget, in Czech numbers: "3 s, 1,2 GB z 20 GB".
const QRegularExpression
    TimeAndMemory(QStringLiteral("^\\d+ s, \\d+(,\\d)? [MG]B z [\\d\\x{a0}]+(,\\d)? [MG]B$"));

// The bar's tooltip: how to stop the count, then the text beside the bar.
::testing::AssertionResult TipOfACount(const Moment &m)
{
    if (m.progressTip != "Esc zastaví počítání\n" + m.progressText)
        return ::testing::AssertionFailure() << "tooltip \"" << m.progressTip.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

class LongLoad : public MainWindowTest {
protected:
    void TearDown() override { ResetProgramState(); }

    // Runs `during` once, at a dispatch of the search once it has run
    // `after`; what the window showed then is in `seen`.
    void During(std::chrono::milliseconds after, std::function<void()> during)
    {
        searching_.reset();
        stage_.emplace(
            form.get(), "Hledám cestu...",
            [this, during] {
                seen = Now(*form);
                during();
            },
            [this, after] {
                if (!searching_)
                    searching_ = Clock::now();
                return Clock::now() - *searching_ >= after;
            });
    }
    bool Happened() const { return stage_ && stage_->Done(); }
    void ExpectIdle()
    {
        EXPECT_FALSE(Application->CommandRunning());
        const Moment after = Now(*form);
        EXPECT_TRUE(after.buttonEnabled);
        EXPECT_FALSE(after.busyCursor);
        EXPECT_FALSE(after.progressShown);
    }

    Moment seen;

private:
    std::optional<Clock::time_point> searching_;
    std::optional<DuringStage> stage_;
};

TEST_F(LongLoad, EscapeStopsTheCountAndTheRouteIsMarked)
{
    LoadBytes("S.\n.C\n");
    ASSERT_EQ(Panel(1), "Nalezeno cest: 5");
    const std::vector<std::string> rows = OpenCorners(12);
    During(std::chrono::milliseconds(800), [this] { Type(Qt::Key_Escape); });
    Clear();
    const auto start = Clock::now();
    LoadBytes(MapFileText(rows));
    const auto took = Clock::now() - start;

    ASSERT_TRUE(Happened());
    EXPECT_LT(took, std::chrono::seconds(30)) << "the stop came through";
    // While it ran: the new map shown whole, and the signs of a long load.
    EXPECT_EQ(seen.gridRows, 12);
    EXPECT_EQ(seen.gridCols, 13);
    EXPECT_FALSE(seen.buttonEnabled);
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_TRUE(seen.progressShown);
    EXPECT_GE(seen.progress, 0);
    EXPECT_LT(seen.progress, 1000);
    EXPECT_TRUE(seen.count.startsWith("Nalezeno cest: ")) << seen.count.toStdString();
    EXPECT_FALSE(seen.count.contains("alespoň")) << "the routes so far, while the count goes on";
    EXPECT_TRUE(TimeAndMemory.match(seen.progressText).hasMatch())
        << seen.progressText.toStdString();
    EXPECT_TRUE(TipOfACount(seen));

    EXPECT_EQ(Boxes(), Boxes_{});
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_FALSE(FoundPaths.Complete());
    EXPECT_EQ(Panel(1),
              "Nalezeno cest: alespoň " + QString::fromStdString(FoundPaths.Count().get_str()));
    // The sweep meets the goal last and has completed no route, but the
    // route drawn is one.
    EXPECT_EQ(Panel(1), "Nalezeno cest: alespoň 1");
    EXPECT_EQ(CurrentStore().rows, Diagonal(rows));
    ExpectIdle();

    // Escape between loads does nothing; the next load counts in full.
    Type(Qt::Key_Escape);
    LoadBytes("S.\n.C\n");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 5");
    EXPECT_TRUE(FoundPaths.Complete());
}

// A count that has not ended within a second gets an estimate beside it:
// after Escape it is the answer, never shown as the count, with its
// interval in the panel's note; the interval holds the count.
TEST_F(LongLoad, AfterEscapeTheEstimateMadeMeanwhileIsTheAnswer)
{
    form->SetEstimateChoice({false, 1, 2.0, false});
    const std::vector<std::string> rows = OpenCorners(12);
    During(std::chrono::milliseconds(6000), [this] { Type(Qt::Key_Escape); });
    LoadBytes(MapFileText(rows));

    ASSERT_TRUE(Happened());
    EXPECT_TRUE(seen.count.contains(QStringLiteral(", odhadem ≈ ")))
        << "shown while the count still ran: " << seen.count.toStdString();
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_FALSE(FoundPaths.Complete());
    const QRegularExpression text(
        QStringLiteral("^Nalezeno cest: alespoň [1-9][0-9]*, odhadem ≈ [0-9],[0-9] × 10⁶[¹²]$"));
    EXPECT_TRUE(text.match(Panel(1)).hasMatch()) << Panel(1).toStdString();
    const QString note = form->sbStatus->PanelNote(1);
    EXPECT_TRUE(note.contains(QStringLiteral("95% interval spolehlivosti: ")))
        << note.toStdString();
    // Whether the interval holds the count is the engine tests' claim, with
    // fixed frontiers a layer; here the plan follows the machine's speed.
    ASSERT_TRUE(form->ShownEstimate());
    const RouteEstimate &estimate = *form->ShownEstimate();
    EXPECT_GE(estimate.repetitions, 2);
    EXPECT_FALSE(estimate.value < estimate.low);
    EXPECT_FALSE(estimate.high < estimate.value);
    EXPECT_EQ(CurrentStore().rows, Diagonal(rows));
    ExpectIdle();

    // The next map's count is exact again, with no estimate beside it.
    LoadBytes("S.\n.C\n");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 5");
    EXPECT_EQ(form->sbStatus->PanelNote(1), QString());
    EXPECT_FALSE(form->ShownEstimate());
}

// Another program takes the machine's memory while the count runs: the
// budget is read again as the search goes, and the count stops as out of
// memory before the system would have to kill anything.
TEST_F(LongLoad, MemoryRunningShortDuringTheCountStopsItAndTheRouteIsMarked)
{
    bool short_ = false;
    SetMemAvailableReader([&short_]() -> std::optional<std::size_t> {
        return short_ ? std::size_t{100} << 20 : std::size_t{16} << 30;
    });
    const std::vector<std::string> rows = OpenCorners(12);
    During(std::chrono::milliseconds(300), [&short_] { short_ = true; });
    LoadBytes(MapFileText(rows));

    ASSERT_TRUE(Happened());
    EXPECT_EQ(Boxes(), (Boxes_{{"Cestomer", "Nedostatek paměti !"}}));
    EXPECT_EQ(PanelsBehindBoxes(), std::vector<QString>{"Hledám cestu..."});
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(Panel(1), "Nalezeno cest: alespoň 1") << "the route drawn, though none was counted";
    EXPECT_EQ(CurrentStore().rows, Diagonal(rows));
    ExpectIdle();
}

// Records what the window showed at every dispatch of a load's search from
// the moment the progress bar shows, and types Escape once `enough` holds.
class Watch {
public:
    Watch(TfrmMain &form, std::function<bool(const std::vector<Moment> &)> enough)
    {
        poll_.setInterval(0);
        QObject::connect(&poll_, &QTimer::timeout, [this, &form, enough = std::move(enough)] {
            if (stopped_ || !Application->CommandRunning() ||
                form.sbStatus->PanelText(0) != "Hledám cestu..." || !form.sbStatus->ProgressShown())
                return;
            seen.push_back(Now(form));
            if (enough(seen)) {
                stopped_ = true;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&form, &press);
            }
        });
        poll_.start();
    }

    std::vector<Moment> seen;

private:
    QTimer poll_;
    bool stopped_ = false;
};

// The count's work is guessed before it starts: the bar shows the share of
// the guessed states done, which grows on an open map although nearly all
// of its work lies in the cells of its first lines, where the share of
// cells visited stood still.
TEST_F(LongLoad, TheBarShowsTheShareOfTheGuessedWorkBesideTheTimeAndMemory)
{
    Watch watch(*form, [](const std::vector<Moment> &moments) {
        return moments.back().progress > moments.front().progress + 5;
    });
    LoadBytes(MapFileText(OpenCorners(12)));

    ASSERT_GE(watch.seen.size(), 2u);
    int last = 0;
    for (const Moment &m : watch.seen) {
        EXPECT_FALSE(m.progressBusy) << "the guess holds all along the sweep";
        EXPECT_GE(m.progress, last) << "the share done only grows";
        last = m.progress;
        EXPECT_TRUE(TimeAndMemory.match(m.progressText).hasMatch()) << m.progressText.toStdString();
        EXPECT_TRUE(TipOfACount(m));
    }
    EXPECT_GT(last, watch.seen.front().progress);
    EXPECT_LT(last, 1000);
    EXPECT_EQ(Panel(1), "Nalezeno cest: alespoň 1");
    ExpectIdle();
}

// In the window as it opens, panel 1 shows the count and its estimate whole
// beside the bar; the time and memory beside it give way, the time last.
TEST_F(LongLoad, PanelOneShowsTheCountAndItsEstimateWholeBesideTheBar)
{
    form->SetEstimateChoice({false, 1, 2.0, false});
    Watch watch(*form, [](const std::vector<Moment> &moments) {
        return moments.back().count.contains(QStringLiteral(", odhadem ≈ "));
    });
    LoadBytes(MapFileText(OpenCorners(12)));

    ASSERT_FALSE(watch.seen.empty());
    const Moment &m = watch.seen.back();
    ASSERT_TRUE(m.count.contains(QStringLiteral(", odhadem ≈ "))) << m.count.toStdString();
    EXPECT_EQ(m.shownCount, m.count);
    EXPECT_TRUE(TimeAndMemory.match(m.progressText).hasMatch()) << m.progressText.toStdString();
    // "3 s, 1,2 GB z 20 GB", "3 s, 1,2 GB" or "3 s", never one cut short.
    const QString &whole = m.progressText;
    const QStringList forms{whole, whole.left(whole.indexOf(QStringLiteral(" z "))),
                            whole.left(whole.indexOf(','))};
    EXPECT_TRUE(forms.contains(m.shownProgressText)) << m.shownProgressText.toStdString();
}

// On an open 64 x 64 map the guess of the count's work gives up: the bar
// shows only that the count goes on, and the time and memory beside it.
TEST_F(LongLoad, ACountGuessedFarPastItsMemoryIsNotBegunAndItsEstimateIsTheAnswer)
{
    form->SetEstimateChoice({false, 1, 2.0, false});
    Watch watch(*form, [](const std::vector<Moment> &) { return false; });
    const auto started = Clock::now();
    LoadBytes(MapFileText(OpenCorners(64)));

    EXPECT_LT(Clock::now() - started, std::chrono::seconds(60)) << "no count of hours";
    // While the estimate runs: the share of its time, and the time taken.
    ASSERT_FALSE(watch.seen.empty());
    const Moment &m = watch.seen.back();
    EXPECT_TRUE(m.progressShown);
    EXPECT_FALSE(m.progressBusy);
    EXPECT_GT(m.progress, 0);
    EXPECT_TRUE(m.progressText.endsWith(" s")) << m.progressText.toStdString();
    EXPECT_TRUE(TipOfACount(m));
    EXPECT_EQ(Boxes(), Boxes_{}) << "nothing ran out: the count was never begun";
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_TRUE(Panel(1).startsWith("Nalezeno cest: alespoň 1, odhadem ≈ "))
        << Panel(1).toStdString();
    EXPECT_TRUE(form->sbStatus->PanelNote(1).endsWith(
        "Přesný počet by potřeboval víc paměti, než má kterýkoli počítač"))
        << form->sbStatus->PanelNote(1).toStdString();
    ExpectIdle();
    EXPECT_EQ(form->sbStatus->ProgressText(), QString()) << "the text goes with the bar";
}

// A load that ends at once shows no sign of a long one.
TEST_F(LongLoad, AShortLoadNeverLooksBusy)
{
    bool busySeen = false;
    DuringStage look(form.get(), "Hledám cestu...", [&] {
        const Moment m = Now(*form);
        busySeen = !m.buttonEnabled || m.busyCursor || m.progressShown;
    });
    LoadBytes(MapFileText(OpenCorners(5)));
    EXPECT_FALSE(busySeen);
    EXPECT_TRUE(FoundPaths.Complete());
    ExpectIdle();
}

// The title names the map loaded; F5 and Ctrl+R load its file again, as
// it is now, without the dialog; Ctrl+Q closes the window.
TEST_F(LongLoad, TheTitleNamesTheMapAndF5LoadsItAgain)
{
    EXPECT_EQ(form->windowTitle(), "Cestomer");
    Type(Qt::Key_F5); // nothing loaded yet: nothing to load again
    EXPECT_EQ(answerer.FileDialogs().size(), 0u);
    EXPECT_EQ(Panel(1), "Nalezeno cest: 0");

    const std::string path = dir.Write("map.txt", "S.\n.C\n");
    answerer.ChooseFile(QString::fromStdString(path));
    Type(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->windowTitle(), "Cestomer – map.txt");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 5");

    dir.Write("map.txt", "SC\n");
    Type(Qt::Key_F5);
    EXPECT_EQ(answerer.FileDialogs().size(), 1u) << "no dialog for a reload";
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 1");
    dir.Write("map.txt", "S.\n.C\n");
    Type(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Panel(1), "Nalezeno cest: 5");
    EXPECT_EQ(form->windowTitle(), "Cestomer – map.txt");

    // A file that cannot be read again keeps the map and the title.
    std::remove(path.c_str());
    Type(Qt::Key_F5);
    EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", "Chyba při čtení souboru !"}}));
    EXPECT_EQ(form->windowTitle(), "Cestomer – map.txt");

    EXPECT_TRUE(form->isVisible());
    Type(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(LongLoad, CtrlORunsTheLoadCommandAsTheButtonDoes)
{
    answerer.ChooseFile(QString::fromStdString(dir.Write("map.txt", "S.\n.C\n")));
    Type(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answerer.FileDialogs().size(), 1u);
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 5");

    // During a load it starts no second one.
    During(std::chrono::milliseconds(100), [this] {
        Type(Qt::Key_O, Qt::ControlModifier);
        Type(Qt::Key_Escape);
    });
    Load(dir.Write("open.txt", MapFileText(OpenCorners(12))));
    ASSERT_TRUE(Happened());
    EXPECT_EQ(answerer.FileDialogs().size(), 2u);
    EXPECT_EQ(Panel(0), "Hotovo !");
}

} // namespace
