// The status line: its place in the window, its panels, when a new text is
// painted, and what a screen reader finds of it.

#include "platform/status_bar.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QEvent>
#include <QSizeGrip>
#include <gtest/gtest.h>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class StatusBarTest : public testing::Test {
protected:
    StatusBarTest()
    {
        window.resize(593, 687);
        bar->SetHeight(19);
        bar->AddPanel(100);
        bar->AddPanel(50);
        bar->SetPanelText(0, "Připraven");
        bar->SetPanelText(1, "Nalezeno cest: 0");
        window.show();
        QApplication::processEvents();
        bar->installEventFilter(&counter);
    }

    int PaintsAfterEvents()
    {
        counter.paints = 0;
        QApplication::processEvents();
        return counter.paints;
    }

    QWidget window;
    TStatusBar *bar = new TStatusBar(&window);
    PaintCounter counter;
};

TEST_F(StatusBarTest, RunsAlongTheBottomAndFollowsTheWindow)
{
    EXPECT_EQ(bar->geometry(), QRect(0, 668, 593, 19));
    window.resize(693, 787);
    EXPECT_EQ(bar->geometry(), QRect(0, 768, 693, 19));
    const QSizeGrip *grip = bar->findChild<QSizeGrip *>();
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->geometry().right(), bar->width() - 1);
}

TEST_F(StatusBarTest, LastPanelReachesTheRightEnd)
{
    EXPECT_EQ(bar->PanelRect(0).left(), 0);
    EXPECT_LE(bar->PanelRect(0).right(), 100);
    EXPECT_GE(bar->PanelRect(1).left(), 100);
    EXPECT_GE(bar->PanelRect(1).right(), bar->width() - 3);
}

TEST_F(StatusBarTest, NewTextIsPaintedLaterAndTheSameTextNotAtAll)
{
    bar->SetPanelText(0, "Hotovo !");
    EXPECT_EQ(counter.paints, 0) << "a new text waits for the next repaint";
    EXPECT_EQ(PaintsAfterEvents(), 1);
    EXPECT_EQ(bar->PanelText(0), "Hotovo !");

    bar->SetPanelText(0, "Hotovo !");
    EXPECT_EQ(PaintsAfterEvents(), 0);
}

TEST_F(StatusBarTest, ScreenReaderFindsEachPanelAsAChildNamedByItsText)
{
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::StatusBar);
    ASSERT_EQ(access->childCount(), 3) << "two panels, then the size grip";
    const char *texts[] = {"Připraven", "Nalezeno cest: 0"};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *panel = access->child(i);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->role(), QAccessible::StaticText);
        EXPECT_EQ(panel->text(QAccessible::Name), texts[i]);
        EXPECT_EQ(panel->parent(), access);
        EXPECT_EQ(access->indexOfChild(panel), i);
        EXPECT_EQ(access->child(i), panel) << "the same interface each time";
        EXPECT_EQ(panel->rect(),
                  QRect(bar->mapToGlobal(bar->PanelRect(i).topLeft()), bar->PanelRect(i).size()));
        EXPECT_FALSE(panel->state().invisible);
    }
    QAccessibleInterface *grip = access->child(2);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->object(), bar->findChild<QSizeGrip *>());
    EXPECT_EQ(access->indexOfChild(grip), 2);
    EXPECT_EQ(access->child(3), nullptr);

    bar->SetPanelText(1, "Nalezeno cest: 42");
    EXPECT_EQ(access->child(1)->text(QAccessible::Name), "Nalezeno cest: 42");
}

TEST_F(StatusBarTest, PanelsOfAClosedBarAreNoLongerRead)
{
    auto *other = new TStatusBar(&window);
    other->AddPanel(80);
    other->SetPanelText(0, "Hotovo !");
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(other);
    const QAccessible::Id panelId = QAccessible::uniqueId(access->child(0));
    delete other;
    EXPECT_EQ(QAccessible::accessibleInterface(panelId), nullptr);
}

} // namespace
