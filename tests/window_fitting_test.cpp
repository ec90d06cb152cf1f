// The main window on a screen too low for its stored size (1024 x 600, see
// tests/CMakeLists.txt): moved up and shrunk until its frame fits too, its
// controls laid out by their anchors. Qt's offscreen platform frames each
// window with 2 pixels a side, known once the window is shown.

#include "support/main_window_fixture.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using WindowFitting = MainWindowTest;

const QRect Area(0, 0, 1024, 600);

bool FrameInsideArea(const TfrmMain &form)
{
    return Area.contains(form.frameGeometry());
}

TEST_F(WindowFitting, MovedAndShrunkFrameAndAllIntoTheScreen)
{
    ASSERT_EQ(form->screen()->availableGeometry(), Area);
    // The frame's rectangle shows in the failures below when it never fits.
    static_cast<void>(QTest::qWaitFor([this] { return FrameInsideArea(*form); }));
    EXPECT_EQ(form->frameGeometry(), QRect(216, 0, 597, 600));
    EXPECT_EQ(form->geometry(), QRect(218, 2, 593, 596));
    // 91 pixels lower than stored: what the bottom anchors carry up.
    EXPECT_EQ(form->btnNacist->geometry(), QRect(435, 8, 153, 33));
    EXPECT_EQ(form->sbStatus->geometry(), QRect(0, 577, 593, 19));
    EXPECT_EQ(form->dgMapa->geometry(), QRect(0, 0, 428, 576));
    EXPECT_EQ(form->gbLegenda->geometry(), QRect(432, 48, 158, 527));

    LoadBytes("S.\n.C\n");
    EXPECT_EQ(Panel(0), "Hotovo !");
}

TEST_F(WindowFitting, AMoveAfterTheFitIsLeftAsItIs)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrameInsideArea(*form); }));
    // As a user dragging the window half below the screen's edge.
    form->move(300, 250);
    QTest::qWait(50);
    EXPECT_EQ(form->frameGeometry(), QRect(300, 250, 597, 600));
    EXPECT_EQ(form->size(), QSize(593, 596));
}

} // namespace
