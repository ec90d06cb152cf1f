// The main window on a screen too low for its stored size (1024 x 600, see
// tests/CMakeLists.txt): moved up, shrunk, its controls laid out by their
// anchors.

#include "support/main_window_fixture.h"

#include <QScreen>
#include <gtest/gtest.h>

namespace {

using WindowFitting = MainWindowTest;

TEST_F(WindowFitting, MovedAndShrunkIntoTheScreen)
{
    ASSERT_EQ(form->screen()->availableGeometry(), QRect(0, 0, 1024, 600));
    EXPECT_EQ(form->pos(), QPoint(216, 0));
    EXPECT_EQ(form->size(), QSize(593, 600));
    // 87 pixels lower than stored: what the bottom anchors carry up.
    EXPECT_EQ(form->btnNacist->geometry(), QRect(435, 8, 153, 33));
    EXPECT_EQ(form->sbStatus->geometry(), QRect(0, 581, 593, 19));
    EXPECT_EQ(form->dgMapa->geometry(), QRect(0, 0, 428, 580));
    EXPECT_EQ(form->gbLegenda->geometry(), QRect(432, 48, 158, 531));

    LoadBytes("S.\n.C\n");
    EXPECT_EQ(Panel(0), "Hotovo !");
}

} // namespace
