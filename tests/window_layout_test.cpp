// The main window's places, anchors, focus and legend, on the offscreen
// platform at the resolution the layout was made for (96 pixels per inch).

#include "support/main_window_fixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using WindowLayout = MainWindowTest;

TEST_F(WindowLayout, StoredPlacesAndSizes)
{
    EXPECT_EQ(form->Caption(), "Cestomer");
    EXPECT_EQ(form->size(), QSize(593, 687));
    EXPECT_EQ(form->pos(), QPoint(216, 146));
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(form->btnNacist->geometry(), QRect(435, 8, 153, 33));
    EXPECT_EQ(form->sbStatus->geometry(), QRect(0, 668, 593, 19));
    EXPECT_EQ(form->dgMapa->geometry(), QRect(0, 0, 428, 667));
    EXPECT_EQ(form->gbLegenda->geometry(), QRect(432, 48, 158, 618));
    EXPECT_EQ(form->gbLegenda->title(), "Legenda");
    EXPECT_FALSE(form->dgMapa->CellsEnabled());
    // The text height sets the layout's scale: 13 pixels means a factor of 1, so places and sizes
    // apply as stored. With another font height the rectangles checked above would come out
    // different.
    EXPECT_EQ(QFontMetrics(form->font()).height(), 13);
    EXPECT_EQ(form->dgMapa->DefaultColWidth(), 20);
    EXPECT_EQ(form->dgMapa->DefaultRowHeight(), 20);
    EXPECT_EQ(form->dgMapa->GridLineWidth(), 0);
    EXPECT_EQ(form->dgMapa->frameWidth(), 2);
}

TEST_F(WindowLayout, ResizeMovesAndStretchesTheControlsByTheirAnchors)
{
    // Both sides grow by 100 from 593 x 687. The button keeps its size and moves right (435 to
    // 535), the status line moves down and widens, the map grows both ways, and the legend moves
    // right and gets taller (618 to 718).
    form->resize(693, 787);
    EXPECT_EQ(form->btnNacist->geometry(), QRect(535, 8, 153, 33));
    EXPECT_EQ(form->sbStatus->geometry(), QRect(0, 768, 693, 19));
    EXPECT_EQ(form->dgMapa->geometry(), QRect(0, 0, 528, 767));
    EXPECT_EQ(form->gbLegenda->geometry(), QRect(532, 48, 158, 718));
    EXPECT_EQ(form->Shape6->geometry(), QRect(16, 224, 33, 33)) << "legend rows stay at the top";
}

// However small the user makes it, the window keeps the legend whole, its
// last row inside its frame, and a strip of the map beside it.
TEST_F(WindowLayout, ASmallWindowKeepsTheLegendWhole)
{
    // The final size is not fixed here: the checks below compare the controls with each other and
    // with the form's own rectangle.
    form->resize(50, 50);
    const QRect legend = form->gbLegenda->geometry();
    EXPECT_TRUE(form->rect().contains(legend));
    EXPECT_TRUE(form->gbLegenda->contentsRect().contains(form->Shape6->geometry()));
    EXPECT_TRUE(form->gbLegenda->contentsRect().contains(form->Label6->geometry()));
    // Five columns of the default 20 pixel width, so 100 pixels of map remain.
    EXPECT_GE(form->dgMapa->width(), 5 * 20);
    EXPECT_FALSE(form->btnNacist->geometry().intersects(form->dgMapa->geometry()));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. At the stored size
    // that is 48 + 618 - 1 = 665, above the status line's 668.
    EXPECT_LE(legend.bottom(), form->sbStatus->geometry().top());
}

// The dialog and the boxes belong to the main window, so that desktops keep
// them with it.
TEST_F(WindowLayout, TheDialogAndTheBoxesAreTheMainWindowsOwn)
{
    std::vector<QWidget *> parents;
    // The callback refers to a local vector, so it must not run after this test's body ends.
    answerer.WhileOpen = [&parents](QWidget *window) { parents.push_back(window->parentWidget()); };
    // The answer has to be set before the click: click() runs the connected slots before it
    // returns, and the parents are counted right after it without waiting.
    answerer.CancelFileDialog();
    // As a user's click on the button makes its window the active one.
    QApplication::setActiveWindow(form.get());
    form->btnNacist->click();
    ASSERT_EQ(parents.size(), 2u) << "the dialog, then the box \"Zvolte mapu !\"";
    EXPECT_EQ(parents[0], form.get());
    EXPECT_EQ(parents[1], form.get());
}

TEST_F(WindowLayout, LegendRowsShowTheCellColours)
{
    struct Row {
        TShape *shape;
        TLabel *label;
        QRgb colour;
        const char *caption;
    };
    // Colours are 0xAARRGGBB. The alpha must be FF, as the pixels are compared whole.
    const Row rows[] = {
        {form->Shape1, form->Label1, 0xFF000000, "Zakázané pole"},
        {form->Shape2, form->Label2, 0xFF008000, "Cesta"},
        {form->Shape3, form->Label3, 0xFFFFFF00, "Bezpečná cesta"},
        {form->Shape4, form->Label4, 0xFF00FF00, "Start"},
        {form->Shape5, form->Label5, 0xFF800080, "Cíl"},
        {form->Shape6, form->Label6, 0xFFFF0000, "Nalezená cesta"},
    };
    for (int i = 0; i < 6; ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.caption);
        // Rows lie 40 pixels apart: the sixth (i = 5) has its square at 24 + 200 = 224 and its
        // label at 232.
        EXPECT_EQ(row.shape->geometry(), QRect(16, 24 + 40 * i, 33, 33));
        EXPECT_EQ(row.label->pos(), QPoint(58, 32 + 40 * i));
        EXPECT_EQ(row.label->height(), 13);
        EXPECT_EQ(row.label->text(), row.caption);
        EXPECT_TRUE(row.label->font().bold());
        // Measured in the label's own bold font, so that the caption is not cut off.
        EXPECT_GE(row.label->width(),
                  QFontMetrics(row.label->font()).horizontalAdvance(row.caption));
        // The square is 33 pixels wide, so 32 is its last index. Pixel (1, 31) lies just inside
        // the lower left corner: finding the fill there shows that the outline is one pixel thick.
        const QImage square = row.shape->grab().toImage();
        EXPECT_EQ(square.pixel(0, 0), 0xFF000000u) << "black outline";
        EXPECT_EQ(square.pixel(32, 32), 0xFF000000u);
        EXPECT_EQ(square.pixel(16, 16), row.colour);
        EXPECT_EQ(square.pixel(1, 31), row.colour);
    }
}

TEST_F(WindowLayout, TheButtonTheMapAndTheStatusLineTakeTheFocusInTurn)
{
    // The search is recursive, so it also covers widgets nested in the legend and the map.
    // Disabled and hidden ones are passed over, as they cannot take the focus.
    for (QWidget *child : form->findChildren<QWidget *>()) {
        if (child != form->btnNacist && child != form->dgMapa && child != form->sbStatus &&
            child->isEnabled() && child->isVisibleTo(form.get())) {
            EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->metaObject()->className();
        }
    }
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->btnNacist);
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->dgMapa) << "the map, to scroll it by the keys";
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->sbStatus) << "the count, to copy it";
    // The third Tab wraps round to the button, which shows that the cycle has just these three
    // stops.
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->btnNacist);
}

TEST_F(WindowLayout, EveryStatusTextFitsItsPanel)
{
    ExpectEveryStageTextFitsPanelZero(*form);
}

} // namespace
