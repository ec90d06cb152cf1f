// What the window tells beyond its panels' texts, as a user meets it through
// the real main window: the count copied by Ctrl+C and by panel 1's menu,
// panel 1's tooltip over a long count with the route and the map, the grid's
// tooltip over a cell, and the legend's tooltips.

#include "count_texts.h"
#include "map_shapes.h"
#include "support/main_window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using WindowTexts = MainWindowTest;

// 2^941: 284 digits.
RouteCount TwoToThe941()
{
    return RouteCount(RouteCount(1) << 941);
}

QString Clipboard()
{
    return QGuiApplication::clipboard()->text();
}

// A row from 'S' to 'C' of `steps` steps.
std::string RowOfSteps(int steps)
{
    return 'S' + std::string(static_cast<std::size_t>(steps - 1), '.') + "C\n";
}

// The tooltip a resting pointer brings up at `at` in `widget`, as Qt asks it.
QString ToolTipAt(QWidget *widget, QPoint at)
{
    // Qt hides a tip a moment after it is told to.
    QToolTip::hideText();
    for (int i = 0; i < 200 && QToolTip::isVisible(); ++i)
        QTest::qWait(10);
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(WindowTexts, CtrlCInTheGridOrTheStatusLineAndPanelOnesMenuCopyTheWholeCount)
{
    struct CopyCase {
        const char *name;
        std::string map;
        QString copied;
    };
    const CopyCase cases[] = {
        {"five routes", "S.\n.C\n", "5"},
        {"no route", "SXC\n", "0"},
        // Longer than panel 1 shows whole.
        {"2^941 routes", BubbleCorridor(941, 3800),
         QString::fromStdString(TwoToThe941().get_str())},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoadBytes(c.map);
        ASSERT_EQ(Panel(0), "Hotovo !");
        ASSERT_EQ(Panel(1), "Nalezeno cest: " + c.copied);

        // Tab goes from the grid to the status line; both copy.
        QApplication::setActiveWindow(form.get());
        form->dgMapa->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(form->dgMapa->hasFocus());
        QGuiApplication::clipboard()->clear();
        Type(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(Clipboard(), c.copied);
        Type(Qt::Key_Tab);
        ASSERT_TRUE(form->sbStatus->hasFocus());
        QGuiApplication::clipboard()->clear();
        Type(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(Clipboard(), c.copied);

        // A right click on panel 1, its one item chosen.
        QGuiApplication::clipboard()->clear();
        answerer.ChooseMenuItem("Kopírovat počet cest");
        const QPoint onCount = form->sbStatus->PanelRect(1).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, onCount,
                                form->sbStatus->mapToGlobal(onCount));
        QApplication::sendEvent(form->sbStatus, &click);
        for (int i = 0; i < 100 && answerer.Menus().empty(); ++i)
            QTest::qWait(10);
        ASSERT_EQ(answerer.Menus().size(), 1u);
        EXPECT_EQ(answerer.Menus()[0].items, QStringList{"Kopírovat počet cest"});
        EXPECT_EQ(Clipboard(), c.copied);
        Clear();
    }
    // The button with the focus copies nothing: Ctrl+C is no key of its.
    QApplication::setActiveWindow(form.get());
    form->btnNacist->setFocus();
    QGuiApplication::clipboard()->setText("before");
    Type(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "before");
}

TEST_F(WindowTexts, AnEstimateIsCopiedAsPanelOneShowsItNeverAsACount)
{
    form->SetEstimateChoice({true, 1, 0.2, true});
    Load(dir.Write("open.txt", MapFileText(OpenRows(8, 8))));
    ASSERT_TRUE(form->ShownEstimate().has_value());
    ASSERT_TRUE(Panel(1).startsWith("Nalezeno cest: alespoň ")) << Panel(1).toStdString();
    QApplication::setActiveWindow(form.get());
    form->dgMapa->setFocus(Qt::MouseFocusReason);
    Type(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), Panel(1).mid(QStringLiteral("Nalezeno cest: ").size()));
    EXPECT_TRUE(Clipboard().contains(", odhadem ≈ ")) << Clipboard().toStdString();
}

TEST_F(WindowTexts, TheStatusLineLooksTheSameUnfocusedAndFramesTheCountWithTheFocus)
{
    LoadBytes("S.\n.C\n");
    // The same line, once not to be focused at all.
    form->sbStatus->SetFocusPanel(-1);
    const QImage never = form->sbStatus->grab().toImage();
    form->sbStatus->SetFocusPanel(1);
    const QImage unfocused = form->sbStatus->grab().toImage();
    EXPECT_EQ(unfocused, never);
    QApplication::setActiveWindow(form.get());
    form->sbStatus->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(form->sbStatus->hasFocus());
    const QImage focused = form->sbStatus->grab().toImage();
    EXPECT_NE(focused, unfocused);
    // The frame lies inside panel 1 alone.
    const QRect panel0 = form->sbStatus->PanelRect(0);
    EXPECT_EQ(focused.copy(panel0), unfocused.copy(panel0));
}

TEST(LongCountText, ReadableFirstLineFromAMillionOnThenDigitsInLinesOfEighty)
{
    struct TextCase {
        RouteCount count;
        QString text;
    };
    const QString digits941 = QString::fromStdString(TwoToThe941().get_str());
    const TextCase cases[] = {
        {0, "0"},
        {999999, "999999"},
        {1000000, "≈ 1,00 × 10⁶ (7 číslic)\n1000000"},
        {1048576, "≈ 1,05 × 10⁶ (7 číslic)\n1048576"},
        {RouteCount("9996000000"), "≈ 1,00 × 10¹⁰ (10 číslic)\n9996000000"},
        {TwoToThe941(), "≈ 1,86 × 10²⁸³ (284 číslic)\n" + digits941.mid(0, 80) + '\n' +
                            digits941.mid(80, 80) + '\n' + digits941.mid(160, 80) + '\n' +
                            digits941.mid(240)},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.count.get_str());
        EXPECT_EQ(LongCountText(c.count), c.text);
    }
    EXPECT_EQ(digits941.size(), 284);
}

TEST_F(WindowTexts, PanelOnesTooltipHoldsALongCountInLinesTheRouteAndTheMap)
{
    struct TipCase {
        const char *name;
        std::string map;
        QString tip;
    };
    const QString digits = QString::fromStdString(TwoToThe941().get_str());
    const TipCase cases[] = {
        {"small count", "S.\n.C\n", "Nejkratší cesta: 1 krok, mapa 2 × 2"},
        {"just under a million", BubbleCorridor(19, 100),
         "Nejkratší cesta: 99 kroků, mapa 100 × 3"},
        {"just over a million", BubbleCorridor(20, 100),
         "≈ 1,05 × 10⁶ (7 číslic)\n1048576\nNejkratší cesta: 99 kroků, mapa 100 × 3"},
        {"284 digits", BubbleCorridor(941, 3800),
         "≈ 1,86 × 10²⁸³ (284 číslic)\n" + digits.mid(0, 80) + '\n' + digits.mid(80, 80) + '\n' +
             digits.mid(160, 80) + '\n' + digits.mid(240) +
             "\nNejkratší cesta: 3799 kroků, mapa 3800 × 3"},
        {"no route", "SXC\n", "Cesta nenalezena, mapa 3 × 1"},
    };
    for (const TipCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoadBytes(c.map);
        ASSERT_EQ(Panel(0), "Hotovo !");
        EXPECT_EQ(form->sbStatus->PanelToolTip(1), c.tip);
        // As a resting pointer brings it up.
        EXPECT_EQ(ToolTipAt(form->sbStatus, form->sbStatus->PanelRect(1).center()), c.tip);
    }
}

TEST_F(WindowTexts, RouteLengthsTakeTheirCzechPluralForms)
{
    struct StepsCase {
        int steps;
        const char *words;
    };
    const StepsCase cases[] = {
        {1, "1 krok"},    {2, "2 kroky"},   {4, "4 kroky"},   {5, "5 kroků"},
        {11, "11 kroků"}, {21, "21 kroků"}, {22, "22 kroků"},
    };
    for (const StepsCase &c : cases) {
        SCOPED_TRACE(c.steps);
        LoadBytes(RowOfSteps(c.steps));
        EXPECT_EQ(form->RouteAndMapText(), QString("Nejkratší cesta: ") + c.words + ", mapa " +
                                               QString::number(c.steps + 1) + " × 1");
    }
}

TEST_F(WindowTexts, TheGridsTooltipNamesTheCellUnderThePointer)
{
    // The shortest route of two steps runs through (1, 0) or (1, 1).
    LoadBytes("S.X\na:C\n");
    ASSERT_EQ(Panel(0), "Hotovo !");
    struct CellCase {
        int col, row;
        QString hint; // empty: none
    };
    const QString route = "\nNejkratší cesta: 2 kroky, mapa 3 × 2";
    const CellCase cases[] = {
        {0, 0, "Sloupec 1, řádek 1: nalezená cesta" + route},
        {2, 0, "Sloupec 3, řádek 1: zakázané pole" + route},
        {0, 1, "Sloupec 1, řádek 2: volné pole" + route},
        {2, 1, "Sloupec 3, řádek 2: nalezená cesta" + route},
        // The grid's column right of the map and the rows below it.
        {3, 0, ""},
        {0, 2, ""},
    };
    const std::string marked = CurrentStore().rows[0] + CurrentStore().rows[1];
    ASSERT_EQ(marked[1] == 'O', marked[4] != 'O') << marked;
    for (const CellCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << ", " << c.row);
        const QRect square = form->dgMapa->CellRect(c.col, c.row);
        const QPoint at =
            square.isEmpty() ? QPoint(c.col * 20 + 10, c.row * 20 + 10) : square.center();
        EXPECT_EQ(ToolTipAt(form->dgMapa->viewport(), at), c.hint);
    }
    // The middle column: the route's cell or the path or safe path beside it.
    EXPECT_EQ(form->CellHint(1, 0), QString("Sloupec 2, řádek 1: ") +
                                        (marked[1] == 'O' ? "nalezená cesta" : "cesta") + route);
    EXPECT_EQ(form->CellHint(1, 1), QString("Sloupec 2, řádek 2: ") +
                                        (marked[4] == 'O' ? "nalezená cesta" : "bezpečná cesta") +
                                        route);
}

TEST_F(WindowTexts, EveryLegendRowTellsWhatItsColourMeans)
{
    const TLabel *labels[] = {form->Label1, form->Label2, form->Label3,
                              form->Label4, form->Label5, form->Label6};
    const TShape *shapes[] = {form->Shape1, form->Shape2, form->Shape3,
                              form->Shape4, form->Shape5, form->Shape6};
    QStringList tips;
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        SCOPED_TRACE(labels[i]->text().toStdString());
        EXPECT_TRUE(labels[i]->toolTip().startsWith(labels[i]->text() + ' ') ||
                    labels[i]->toolTip().startsWith(labels[i]->text() + ':'))
            << labels[i]->toolTip().toStdString();
        EXPECT_EQ(shapes[i]->toolTip(), labels[i]->toolTip());
        tips << labels[i]->toolTip();
    }
    tips.removeDuplicates();
    EXPECT_EQ(tips.size(), 6);
}

// The button's keys are found where a user rests the pointer: on it.
TEST_F(WindowTexts, TheButtonsTooltipNamesItsKeyAndTheReload)
{
    EXPECT_EQ(ToolTipAt(form->btnNacist, form->btnNacist->rect().center()),
              "Načíst mapu ze souboru (Ctrl+O); znovu načíst tutéž (F5)");
}

} // namespace
