// The status line: its place in the window, its panels, and when a new text
// is painted.

#include "platform/status_bar.h"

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

} // namespace
