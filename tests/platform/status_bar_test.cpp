// The status line: its place in the window, its panels, when a new text is
// painted, long texts elided, the progress bar in the last panel, and what a
// screen reader finds of it.

#include "platform/status_bar.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QProgressBar>
#include <QSizeGrip>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Drives a real TStatusBar in a shown window and checks it from four sides: the bar's own
// accessors, the Qt child widgets found by type, its accessible interface, and images of what it
// paints. The fixture sets up a bar with two panels and lets the first paints pass before it
// attaches the paint counter, so a test counts only what it causes itself. Most layout checks
// compare rectangles that the bar reports, not fixed pixel positions, so they hold for different
// fonts and styles. Painting checks render the bar twice, with and without a text, and compare the
// two images area by area.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the bar; true would swallow the paint being counted.
        return false;
    }
};

// The window is declared before the bar, whose initializer takes its address. As the parent, the
// window also deletes the bar, so no test does that for `bar`.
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
        // Lets the first layout and paint happen now, before the counter is installed on the next
        // line.
        QApplication::processEvents();
        bar->installEventFilter(&counter);
    }

    // Starts again from zero, so paints delivered before the call are left out. The result is what
    // the pending events alone bring about.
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
    // The top is the window's height less the bar's: 687 - 19 = 668, and after the resize 787 - 19
    // = 768.
    EXPECT_EQ(bar->geometry(), QRect(0, 668, 593, 19));
    window.resize(693, 787);
    // No events are processed after the resize, so the bar has to move within that call and not at
    // some later layout pass.
    EXPECT_EQ(bar->geometry(), QRect(0, 768, 693, 19));
    const QSizeGrip *grip = bar->findChild<QSizeGrip *>();
    ASSERT_NE(grip, nullptr);
    // QRect::right() is left + width - 1, so a grip that touches the bar's end has the bar's width
    // less one.
    EXPECT_EQ(grip->geometry().right(), bar->width() - 1);
}

TEST_F(StatusBarTest, LastPanelReachesTheRightEnd)
{
    EXPECT_EQ(bar->PanelRect(0).left(), 0);
    // A panel of width 100 that starts at 0 may end at column 99 or 100; the next one must not
    // start before 100.
    EXPECT_LE(bar->PanelRect(0).right(), 100);
    EXPECT_GE(bar->PanelRect(1).left(), 100);
    // The panel was added with a width of 50, yet as the last one it stretches to the end of the
    // 593 pixel bar, give or take a border of 3.
    EXPECT_GE(bar->PanelRect(1).right(), bar->width() - 3);
}

TEST_F(StatusBarTest, NewTextIsPaintedLaterAndTheSameTextNotAtAll)
{
    bar->SetPanelText(0, "Hotovo !");
    EXPECT_EQ(counter.paints, 0) << "a new text waits for the next repaint";
    EXPECT_EQ(PaintsAfterEvents(), 1);
    EXPECT_EQ(bar->PanelText(0), "Hotovo !");

    bar->SetPanelText(0, "Hotovo !");
    // Setting an equal text must not even schedule an update, since processing events would then
    // deliver a paint.
    EXPECT_EQ(PaintsAfterEvents(), 0);
}

TEST_F(StatusBarTest, ScreenReaderFindsEachPanelAsAChildNamedByItsText)
{
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::StatusBar);
    // The order matters to the other tests too: panels at 0 and 1, the grip at 2, the progress bar
    // at 3. A hidden progress bar still counts as a child.
    ASSERT_EQ(access->childCount(), 4) << "two panels, then the size grip and the progress bar";
    const char *texts[] = {"Připraven", "Nalezeno cest: 0"};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *panel = access->child(i);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->role(), QAccessible::StaticText);
        EXPECT_EQ(panel->text(QAccessible::Name), texts[i]);
        EXPECT_EQ(panel->parent(), access);
        EXPECT_EQ(access->indexOfChild(panel), i);
        EXPECT_EQ(access->child(i), panel) << "the same interface each time";
        // Accessible rectangles are in screen coordinates, so the panel's own rectangle has to be
        // mapped before they compare.
        EXPECT_EQ(panel->rect(),
                  QRect(bar->mapToGlobal(bar->PanelRect(i).topLeft()), bar->PanelRect(i).size()));
        EXPECT_FALSE(panel->state().invisible);
    }
    QAccessibleInterface *grip = access->child(2);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->object(), bar->findChild<QSizeGrip *>());
    EXPECT_EQ(access->indexOfChild(grip), 2);
    // Index 4 is one past the last child and must give null instead of a stray interface.
    EXPECT_EQ(access->child(4), nullptr);

    // The panel's interface has to read the text at the time of asking; a name copied when the
    // interface was made would still say 0.
    bar->SetPanelText(1, "Nalezeno cest: 42");
    EXPECT_EQ(access->child(1)->text(QAccessible::Name), "Nalezeno cest: 42");
}

TEST_F(StatusBarTest, PanelsOfAClosedBarAreNoLongerRead)
{
    auto *other = new TStatusBar(&window);
    other->AddPanel(80);
    other->SetPanelText(0, "Hotovo !");
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(other);
    // The id, not the pointer, is kept across the deletion: looking up an id afterwards is
    // harmless, while the pointer would dangle.
    const QAccessible::Id panelId = QAccessible::uniqueId(access->child(0));
    // Deleting a child widget takes it out of its parent, so the window will not delete it a
    // second time.
    delete other;
    EXPECT_EQ(QAccessible::accessibleInterface(panelId), nullptr);
}

// The bar as it paints itself, without its children (the grip and the
// progress bar), so that what lies under them shows.
QImage OwnPainting(TStatusBar &bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. One fixed colour makes whatever the bar leaves
    // unpainted equal in every rendering.
    image.fill(Qt::magenta);
    // The flags leave out DrawChildren, which render() would otherwise include by default.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Compares pixel by pixel with both edges included, as QRect's bottom() and right() belong to the
// rectangle. The area must lie inside both images. An empty area compares nothing and gives true,
// so callers check first that theirs is not empty.
bool SameIn(const QImage &a, const QImage &b, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

// Whether a tooltip event over the panel's middle is taken, and the tip then shown.
bool TipTaken(TStatusBar &bar, int panel)
{
    const QPoint at = bar.PanelRect(panel).center();
    QHelpEvent help(QEvent::ToolTip, at, bar.mapToGlobal(at));
    QApplication::sendEvent(&bar, &help);
    // An event starts out accepted, so false means that it was ignored on its way.
    return help.isAccepted();
}

// Gives 3074185296 and then the same ten digits again. Neighbours differ, so a wrongly cut start
// or end of an elided number shows up, which a run of one digit would hide.
QString Digits(int count)
{
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar(u'0' + (i * 7 + 3) % 10);
    return digits;
}

TEST_F(StatusBarTest, ProgressBarSitsAtTheLastPanelsRightEndBeforeTheGrip)
{
    const QProgressBar *progress = bar->findChild<QProgressBar *>();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(bar->ProgressShown());
    EXPECT_EQ(bar->Progress(), 0);
    EXPECT_TRUE(bar->ProgressRect().isEmpty());
    EXPECT_FALSE(progress->isVisible());
    // Kept from before the bar shows, to prove further down that showing it does not move the
    // panels.
    const QRect panels[] = {bar->PanelRect(0), bar->PanelRect(1)};

    struct Case {
        int given;
        int shown;
    };
    // Values are in thousandths and are clamped: -5 becomes 0 and 1500 becomes 1000. The child
    // widget gets the integer quotient, so 421 shows as 42 and 999 as 99; only a full 1000 reaches
    // 100. Zero is a shown state of its own, not the same as hidden.
    for (const Case &step : {Case{0, 0}, Case{421, 421}, Case{-5, 0}, Case{1000, 1000},
                             Case{1500, 1000}, Case{999, 999}}) {
        SCOPED_TRACE(step.given);
        bar->ShowProgress(step.given);
        EXPECT_TRUE(bar->ProgressShown());
        EXPECT_EQ(bar->Progress(), step.shown);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->value(), step.shown / 10) << "whole percent";
    }
    const QRect area = bar->ProgressRect();
    EXPECT_EQ(progress->geometry(), area);
    EXPECT_EQ(bar->PanelRect(0), panels[0]) << "the panels keep their places";
    EXPECT_EQ(bar->PanelRect(1), panels[1]);
    const QRect inside = panels[1].adjusted(1, 1, -1, -1);
    EXPECT_TRUE(inside.contains(area)) << "within the last panel's border";
    const QRect grip = bar->findChild<QSizeGrip *>()->geometry();
    EXPECT_LT(area.right(), grip.left());
    // Together with the line above, this leaves a gap of at most three pixels between bar and
    // grip.
    EXPECT_GE(area.right(), grip.left() - 4) << "at the panel's right end";
    EXPECT_GE(area.height(), inside.height() - 4);
    EXPECT_NEAR(area.width(), 100, 15) << "about 100 pixels at 96 dpi";

    // The grip gives its room back when it hides, as in a maximized window.
    bar->findChild<QSizeGrip *>()->hide();
    // Read straight after hide(), so the layout has to follow the grip's visibility without
    // waiting for the event loop.
    EXPECT_GE(bar->ProgressRect().right(), inside.right() - 3);
    EXPECT_EQ(progress->geometry(), bar->ProgressRect());
    bar->findChild<QSizeGrip *>()->show();
    EXPECT_EQ(bar->ProgressRect(), area);

    bar->HideProgress();
    EXPECT_FALSE(bar->ProgressShown());
    // The last value shown was 999; hiding has to forget it.
    EXPECT_EQ(bar->Progress(), 0);
    EXPECT_TRUE(bar->ProgressRect().isEmpty());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(bar->PanelText(1), "Nalezeno cest: 0");
}

TEST_F(StatusBarTest, LastPanelsTextIsNeverPaintedUnderTheProgressBar)
{
    // Two hundred digits are far more than the panel holds, so the text fills whatever room it is
    // given.
    bar->SetPanelText(1, QString(200, u'8'));
    bar->ShowProgress(500);
    const QRect progress = bar->ProgressRect();
    const QRect text = bar->PanelTextRect(1);
    // Without this, a missing bar would make the image comparison below pass on an empty area.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_LT(text.right(), progress.left());
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->ShownPanelText(1)), text.width());

    const QImage withText = OwnPainting(*bar);
    bar->SetPanelText(1, QString());
    const QImage without = OwnPainting(*bar);
    // The area starts two pixels left of the bar, so a glyph that only just touches it is caught
    // as well.
    EXPECT_TRUE(SameIn(withText, without, progress.adjusted(-2, 0, 0, 0)))
        << "nothing of the text lies under the bar";
    // Looks at the last 13 columns of the text's rectangle, from right - 12 to right. If they were
    // equal, the text would have been cut shorter than it needs to be.
    EXPECT_FALSE(SameIn(withText, without, QRect(text.right() - 12, 0, 13, bar->height())))
        << "the text runs up to the bar";
}

TEST_F(StatusBarTest, TooLongTextIsElidedInTheMiddleAndWholeInTooltipAndForScreenReaders)
{
    const QString number = Digits(200);
    struct Case {
        int panel;
        QString text;
        bool elided;
    };
    // Panel 1 gets a long text and then a short one, so a tooltip left over from the first would
    // show in the second. The last case overflows the narrow panel with only 35 characters.
    const Case cases[] = {
        {1, number, true},
        {0, "Připraven", false},
        {1, "Nalezeno cest: 42", false},
        {0, "Nalezeno cest: " + Digits(20), true},
    };
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(bar);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.text.left(30).toStdString());
        bar->SetPanelText(test.panel, test.text);
        const QString shown = bar->ShownPanelText(test.panel);
        // Checked for both kinds of text: eliding affects the painting, never the accessible name.
        EXPECT_EQ(access->child(test.panel)->text(QAccessible::Name), test.text);
        if (!test.elided) {
            EXPECT_EQ(shown, test.text);
            EXPECT_EQ(bar->PanelToolTip(test.panel), QString());
            EXPECT_FALSE(TipTaken(*bar, test.panel));
            continue;
        }
        EXPECT_NE(shown, test.text);
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        // The part before the ellipsis must begin the text and the part after it must end it, as
        // in "Nale…296" for the last case.
        EXPECT_TRUE(test.text.startsWith(shown.section(QChar(0x2026), 0, 0)))
            << shown.toStdString();
        EXPECT_TRUE(test.text.endsWith(shown.section(QChar(0x2026), 1))) << shown.toStdString();
        // An empty part passes both checks above, so a lone ellipsis would too; this length rules
        // that out.
        EXPECT_GT(shown.size(), 6) << "the room is used";
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown),
                  bar->PanelTextRect(test.panel).width());
        EXPECT_EQ(bar->PanelToolTip(test.panel), test.text);
        EXPECT_TRUE(TipTaken(*bar, test.panel));
        EXPECT_EQ(QToolTip::text(), test.text);
    }
    // The tip belongs to the application, not to this window, so it would otherwise outlive the
    // test.
    QToolTip::hideText();
}

// Uses no fixture, because the fixture shows its window in the constructor. Here everything is set
// and measured first, then the window is shown and the same rectangles must come back.
TEST(StatusBarBeforeShowing, TextsAndTheProgressBarAreLaidOutAsWhenShown)
{
    QWidget window;
    window.resize(400, 300);
    auto *hidden = new TStatusBar(&window);
    hidden->AddPanel(100);
    hidden->AddPanel(50);
    hidden->SetPanelText(0, "Hotovo !");
    hidden->SetPanelText(1, "Nalezeno cest: 5");
    hidden->ShowProgress(250);
    const QRect progress = hidden->ProgressRect();
    const QRect text = hidden->PanelTextRect(1);
    EXPECT_EQ(hidden->ShownPanelText(1), "Nalezeno cest: 5");
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(hidden->ProgressRect(), progress);
    EXPECT_EQ(hidden->PanelTextRect(1), text);
    EXPECT_EQ(hidden->findChild<QProgressBar *>()->geometry(), progress);
}

TEST_F(StatusBarTest, TextThatFitsBesideNoBarIsElidedWhileTheBarShows)
{
    const int roomBeside = bar->PanelTextRect(1).width();
    bar->ShowProgress(0);
    const int roomWithBar = bar->PanelTextRect(1).width();
    bar->HideProgress();
    // Makes sure that the bar takes more than 80 pixels from the text. The text built below fills
    // the wider room to within one digit, so it cannot fit the narrower one.
    ASSERT_LT(roomWithBar, roomBeside - 80);
    QString text = "Nalezeno cest: ";
    // Stops at the longest text that still fits, as one more digit would go over.
    while (bar->fontMetrics().horizontalAdvance(text + "5") <= roomBeside)
        text += "5";
    bar->SetPanelText(1, text);
    EXPECT_EQ(bar->ShownPanelText(1), text);
    bar->ShowProgress(300);
    EXPECT_NE(bar->ShownPanelText(1), text);
    EXPECT_EQ(bar->PanelToolTip(1), text);
    bar->HideProgress();
    EXPECT_EQ(bar->ShownPanelText(1), text);
    EXPECT_EQ(bar->PanelToolTip(1), QString());
}

TEST_F(StatusBarTest, ScreenReaderReadsTheProgressThatMovesByWholePercent)
{
    QProgressBar *progress = bar->findChild<QProgressBar *>();
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(bar);
    QAccessibleInterface *child = access->child(3);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->object(), progress);
    EXPECT_EQ(child->role(), QAccessible::ProgressBar);
    EXPECT_TRUE(child->state().invisible);
    ASSERT_NE(child->valueInterface(), nullptr);
    bar->SetProgressName("Průběh");
    EXPECT_EQ(child->text(QAccessible::Name), "Průběh");

    // Qt tells assistive technology of every value change of a progress bar
    // that shows (which the offscreen platform cannot listen to), so these
    // changes are what a screen reader would hear.
    std::vector<int> heard;
    // Visibility is read at the moment of the signal, so a value reset while the bar is hidden is
    // not recorded.
    QObject::connect(progress, &QProgressBar::valueChanged, progress, [&heard, progress](int v) {
        if (progress->isVisible())
            heard.push_back(v);
    });
    bar->ShowProgress(0);
    // Of the 1001 calls only those that reach a new whole percent change the value: 10 gives 1, 20
    // gives 2, up to 1000 for 100. That makes 100 signals, the first of them 1, as the bar already
    // stands at 0.
    for (int permille = 0; permille <= 1000; ++permille) {
        bar->ShowProgress(permille);
        if (permille == 421) {
            EXPECT_FALSE(child->state().invisible);
            EXPECT_EQ(child->valueInterface()->currentValue().toInt(), 42);
        }
    }
    bar->ShowProgress(1000);
    EXPECT_EQ(child->valueInterface()->currentValue().toInt(), 100);
    ASSERT_EQ(heard.size(), 100u) << "once per whole percent";
    EXPECT_EQ(heard.front(), 1);
    EXPECT_EQ(heard.back(), 100);

    bar->HideProgress();
    EXPECT_TRUE(child->state().invisible);
    heard.clear();
    // The value has to fall from 100 back to 0 while the bar is still invisible; resetting it
    // after showing would be recorded here.
    bar->ShowProgress(0);
    EXPECT_TRUE(heard.empty()) << "a bar that shows again starts without a change heard";
    EXPECT_EQ(child->valueInterface()->currentValue().toInt(), 0);
}

} // namespace

// Work whose end is not known: Qt's busy bar, with no share of its own, and
// back to a share when one is known again.
TEST_F(StatusBarTest, BusyBarShowsOnlyThatWorkGoesOnUntilAShareIsShownAgain)
{
    const QProgressBar *progress = bar->findChild<QProgressBar *>();
    struct Step {
        const char *what;
        bool busy; // ShowActivity, else ShowProgress(permille)
        int permille;
    };
    // The steps cover each change of state: hidden to busy, busy to a share, a share to busy, and
    // busy to busy, which must alter nothing.
    for (const Step &step : {Step{"busy from hidden", true, 0}, Step{"a share", false, 420},
                             Step{"busy again", true, 0}, Step{"busy twice", true, 0},
                             Step{"a share again", false, 70}}) {
        SCOPED_TRACE(step.what);
        if (step.busy)
            bar->ShowActivity();
        else
            bar->ShowProgress(step.permille);
        EXPECT_TRUE(bar->ProgressShown());
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->geometry(), bar->ProgressRect());
        EXPECT_EQ(bar->ProgressBusy(), step.busy);
        // While busy there is no share to report, so 0 comes back even though 420 was shown just
        // before.
        EXPECT_EQ(bar->Progress(), step.busy ? 0 : step.permille);
        EXPECT_EQ(progress->maximum(), step.busy ? 0 : 100) << "a range of none is Qt's busy bar";
        if (!step.busy) {
            EXPECT_EQ(progress->value(), step.permille / 10);
        }
    }
    bar->ShowActivity();
    // Hides the bar out of the busy state, so that the busy flag and the 0 to 0 range are proven
    // not to survive into the next showing.
    bar->HideProgress();
    EXPECT_FALSE(bar->ProgressShown());
    EXPECT_FALSE(bar->ProgressBusy());
    EXPECT_FALSE(progress->isVisible());
    bar->ShowProgress(0);
    EXPECT_FALSE(bar->ProgressBusy()) << "a bar shown again starts as a share";
    EXPECT_EQ(progress->maximum(), 100);
}

// A short text beside the bar, as the time a load has taken: between the
// panel's own text and the bar, never under either, and gone with the bar.
TEST_F(StatusBarTest, ProgressTextStandsBetweenThePanelsTextAndTheBar)
{
    const QString shortText = "3 s, 1,2 GB z 20 GB";
    bar->SetPanelText(1, "Nalezeno cest: 0");
    bar->SetProgressText(shortText);
    EXPECT_TRUE(bar->ProgressTextRect().isEmpty()) << "no text while the bar is hidden";

    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "a share");
        busy ? bar->ShowActivity() : bar->ShowProgress(300);
        // Set again in each round, after the bar is shown, because hiding the bar drops the text.
        bar->SetProgressText(shortText);
        const QRect progress = bar->ProgressRect();
        const QRect beside = bar->ProgressTextRect();
        const QRect own = bar->PanelTextRect(1);
        ASSERT_FALSE(beside.isEmpty());
        EXPECT_LT(beside.right(), progress.left());
        EXPECT_GE(beside.right(), progress.left() - 8) << "just left of the bar";
        EXPECT_LT(own.right(), beside.left());
        EXPECT_GE(beside.width(), bar->fontMetrics().horizontalAdvance(shortText));
        EXPECT_EQ(bar->ShownProgressText(), shortText) << "whole";
        EXPECT_EQ(bar->ShownPanelText(1), "Nalezeno cest: 0");

        const QImage with = OwnPainting(*bar);
        // Clears only the text and leaves the bar showing, so the two images differ by that text
        // alone.
        bar->SetProgressText(QString());
        EXPECT_TRUE(bar->ProgressTextRect().isEmpty());
        const QImage without = OwnPainting(*bar);
        EXPECT_FALSE(SameIn(with, without, beside)) << "the text is drawn";
        // `own` was taken while the text stood beside it. Clearing that text may widen the panel's
        // room, but a panel text that was already whole must not shift.
        EXPECT_TRUE(SameIn(with, without, own)) << "the panel's text stays as it was";
        bar->HideProgress();
    }

    // A text longer than the room takes half of it; the panel's text keeps
    // the other half.
    bar->ShowProgress(0);
    // Measured from the panel's left edge to the bar. The long text may take at most half of it;
    // the 20 pixels allowed below cover margins.
    const int room = bar->ProgressRect().left() - bar->PanelRect(1).left();
    bar->SetProgressText(QString(300, u'8'));
    EXPECT_LE(bar->ProgressTextRect().width(), room / 2);
    EXPECT_GE(bar->PanelTextRect(1).width(), room / 2 - 20);
    bar->HideProgress();
    EXPECT_EQ(bar->ProgressText(), QString()) << "the text goes with the bar";
    EXPECT_TRUE(bar->ProgressTextRect().isEmpty());
}

// The panel's own text comes first: the text beside the bar shows the
// longest of its forms that fits beside it whole, and only a panel text
// longer than the room left of the bar shares that room.
TEST_F(StatusBarTest, TheTextBesideTheBarYieldsToThePanelsOwnThroughShorterForms)
{
    const QStringList forms{"12 s, 1,2 GB z 20 GB", "12 s, 1,2 GB", "12 s"};
    bar->ShowProgress(300);
    // Read from the layout itself, as the gap between the panel's edge and its text, so that the
    // test does not depend on a fixed margin.
    const int margin = bar->PanelTextRect(1).left() - bar->PanelRect(1).left();
    // The width a panel text could have with nothing beside it: from where the text starts up to
    // one margin before the bar.
    const int room = bar->ProgressRect().left() - margin - bar->PanelTextRect(1).left();
    const auto whole = [this](const QString &text) {
        // Rounds the fractional width up, since a text that needs part of a pixel needs the whole
        // one.
        return static_cast<int>(std::ceil(QFontMetricsF(bar->font()).horizontalAdvance(text)));
    };
    // The longest count of fives whose text leaves `width` beside it.
    const auto leaving = [&](int width) {
        // Fives are added while the text, two margins and `width` still fit in the room. A
        // starting text that is already too wide comes back unchanged.
        QString text = "Nalezeno cest: alespoň 5";
        while (whole(text + '5') + 2 * margin + width <= room)
            text += '5';
        return text;
    };
    struct Case {
        const char *what;
        QString panel;
        QString shown; // beside the bar
        bool panelWhole;
    };
    // The second case fills the room to the last digit that leaves the longest form whole. One
    // more digit forces the next shorter form, and the last case overflows even with nothing
    // beside it, so the shortest form stays and the panel's text is elided.
    const Case cases[] = {
        {"a short count", "Nalezeno cest: 0", forms[0], true},
        {"room for the whole text exactly", leaving(whole(forms[0])), forms[0], true},
        {"one digit more", leaving(whole(forms[0])) + '5', forms[1], true},
        {"room for the time alone", leaving(whole(forms[2])), forms[2], true},
        {"no room left", leaving(0) + "55", forms[2], false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bar->SetPanelText(1, c.panel);
        // The longest form goes first and the shorter ones follow in falling order.
        bar->SetProgressText(forms[0], forms.mid(1));
        EXPECT_EQ(bar->ProgressText(), forms[0]) << "the tooltip's and the readers' text";
        EXPECT_EQ(bar->ShownProgressText(), c.shown);
        // Compares two truths, so a text elided without need fails just as one that should have
        // been elided and was not.
        EXPECT_EQ(bar->ShownPanelText(1) == c.panel, c.panelWhole)
            << bar->ShownPanelText(1).toStdString();
        const QRect beside = bar->ProgressTextRect();
        EXPECT_LT(bar->PanelTextRect(1).right(), beside.left());
        EXPECT_LT(beside.right(), bar->ProgressRect().left());
        // The limit of half the room applies only where the panel's text is too long; otherwise
        // the form beside the bar may be wider.
        if (!c.panelWhole) {
            EXPECT_LE(beside.width(), room / 2);
        }
    }
    bar->HideProgress();
    EXPECT_EQ(bar->ShownProgressText(), QString());
}

TEST_F(StatusBarTest, TheBarsTooltipShowsOverTheBarAndItsTextAndForScreenReaders)
{
    const QString tip = "Esc zastaví počítání\n3 s";
    bar->ShowActivity();
    bar->SetProgressText("3 s");
    bar->SetProgressToolTip(tip);
    QProgressBar *progress = bar->findChild<QProgressBar *>();
    EXPECT_EQ(bar->ProgressToolTip(), tip);
    EXPECT_EQ(progress->toolTip(), tip);

    const QPoint at = bar->ProgressTextRect().center();
    // Sent to the status bar itself, as the text is painted by it and is no child widget. The
    // point also lies in the last panel, so the progress tip has to win over the panel's own.
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    EXPECT_TRUE(help.isAccepted());
    EXPECT_EQ(QToolTip::text(), tip);
    QToolTip::hideText();

    QAccessibleInterface *child = QAccessible::queryAccessibleInterface(bar)->child(3);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->object(), progress);
    EXPECT_EQ(child->text(QAccessible::Description), tip);

    bar->HideProgress();
    EXPECT_EQ(bar->ProgressToolTip(), QString());
    // The panel's text fits whole, so it has no tip of its own; an accepted event could only come
    // from the progress tip left behind.
    EXPECT_FALSE(TipTaken(*bar, 1)) << "no tip left where the bar stood";
}
