// The main window on a screen of 120 pixels per inch (the test runs with
// QT_FONT_DPI=120): fonts, places and sizes grow with the window font's text
// height, the map cells stay 20 screen pixels.

#include "support/main_window_fixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using WindowScaling = MainWindowTest;

TEST_F(WindowScaling, PlacesScaleWithTheTextHeightAndCellsDoNot)
{
    ASSERT_EQ(form->screen()->logicalDotsPerInch(), 120.0);
    const int textHeight = QFontMetrics(form->font()).height();
    ASSERT_GT(textHeight, 13);
    auto scaled = [textHeight](int pixels) {
        return static_cast<int>(std::lround(pixels * textHeight / 13.0));
    };
    // The reference client area grows too, and the anchors carry every
    // control from it into the window's 593 x 687.
    const int referenceWidth = scaled(593);
    const int referenceHeight = scaled(687);
    EXPECT_EQ(form->size(), QSize(593, 687));

    const QRect button = form->btnNacist->geometry();
    EXPECT_EQ(button.width(), scaled(153));
    EXPECT_EQ(button.height(), scaled(33));
    EXPECT_EQ(button.top(), scaled(8));
    EXPECT_EQ(593 - button.right() - 1, referenceWidth - scaled(435) - scaled(153));

    const QRect grid = form->dgMapa->geometry();
    EXPECT_EQ(grid.topLeft(), QPoint(0, 0));
    EXPECT_EQ(593 - grid.width(), referenceWidth - scaled(428));
    EXPECT_EQ(687 - grid.height(), referenceHeight - scaled(667));
    EXPECT_EQ(form->dgMapa->DefaultColWidth(), 20);
    EXPECT_EQ(form->dgMapa->DefaultRowHeight(), 20);

    EXPECT_EQ(form->Shape2->geometry(), QRect(scaled(16), scaled(64), scaled(33), scaled(33)));
    EXPECT_EQ(form->Label2->pos(), QPoint(scaled(58), scaled(72)));
    EXPECT_EQ(form->sbStatus->height(), scaled(19));
    EXPECT_EQ(QFontInfo(form->sbStatus->font()).pixelSize(),
              QFontInfo(QApplication::font()).pixelSize())
        << "the status line keeps the desktop's font";
    EXPECT_NE(QFontInfo(form->sbStatus->font()).pixelSize(), QFontInfo(form->font()).pixelSize());
}

TEST_F(WindowScaling, EveryStatusTextFitsItsPanel)
{
    ExpectEveryStageTextFitsPanelZero(*form);
}

} // namespace
