// The application object: message boxes, commands, failures that escape a
// command, message pumping and the close rule of the main form, also when its
// native window is destroyed under it.

#include "dialog_answerer.h"
#include "platform/application.h"
#include "platform/button.h"
#include "platform/control.h"
#include "platform/form.h"
#include "platform/native_window_watch.h"
#include "platform/open_dialog.h"
#include "platform/termination_signals.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#ifdef PLATFORM_HAS_XCB
#include <xcb/xcb.h>
#endif

namespace {

// A window with two buttons, so that focus and clicks can be followed.
class TwoButtonForm : public TForm {
public:
    // The member initialisers have already created both buttons when this body runs. The bounds
    // keep them apart inside the 300 × 100 window, so that a click at the centre of one cannot hit
    // the other.
    TwoButtonForm()
    {
        resize(300, 100);
        SetBounds(*first, 10, 10, 100, 30);
        SetBounds(*second, 150, 10, 100, 30);
    }
    // The form is the parent and deletes the buttons with itself.
    TButton *first = new TButton(this);
    TButton *second = new TButton(this);
};

// Starts each test with the form active and the focus on the second button, so that a test can
// click the first one and still tell whether the focus came back.
class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        form.show();
        // Only a widget in the active window has the keyboard focus, so the window is activated
        // before setFocus().
        QApplication::setActiveWindow(&form);
        form.second->setFocus();
    }

    TwoButtonForm form;
    DialogAnswerer answerer;
};

// A click that comes through the window system, as a real one does.
void clickThroughWindow(TForm &form, QWidget *control)
{
    // The click goes to the native window and Qt finds the widget under it, so a modal window on
    // top blocks it. A click sent straight to the widget would get past that block. The form must
    // have been shown, as it has no window handle before.
    const QPoint inWindow = control->mapTo(&form, control->rect().center());
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, inWindow);
}

TEST_F(ApplicationTest, ErrorBoxIsModalWithOneOkAndGivesTheFocusBack)
{
    int clicks = 0;
    // The first click, with no box open, proves that this way of clicking reaches the button;
    // otherwise the zero counted under the box would show nothing.
    form.first->OnClick = [&](QObject *) { ++clicks; };
    clickThroughWindow(form, form.first);
    ASSERT_EQ(clicks, 1);
    // The click may have moved the focus to the first button, so it is put back before the box
    // opens.
    form.second->setFocus();

    // Stays -1 if the callback never runs, so a box that was not seen cannot pass for one that
    // blocked the click.
    int clicksWhileOpen = -1;
    int buttons = 0;
    answerer.WhileOpen = [&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        buttons = box != nullptr ? static_cast<int>(box->buttons().size()) : -1;
        EXPECT_EQ(QApplication::activeModalWidget(), window);
        clickThroughWindow(form, form.first);
        // One click was counted before the box, so 1 - 1 = 0 means that none came through.
        clicksWhileOpen = clicks - 1;
    };

    const int result = Application->MessageBox("Zvolte mapu !", "Chyba", MB_ICONERROR);

    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].caption, "Chyba");
    EXPECT_EQ(answerer.Boxes()[0].text, "Zvolte mapu !");
    EXPECT_EQ(answerer.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(answerer.Boxes()[0].applicationModal);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(clicksWhileOpen, 0) << "the program's windows must take no input under the box";
    EXPECT_EQ(form.focusWidget(), form.second);
}

// Sends two kinds of failure through a command: an ordinary exception, whose own text is shown,
// and std::bad_alloc, which gets the fixed text about memory. The third click shows that the
// running state was cleared on both ways out, since a click during a command is ignored.
TEST_F(ApplicationTest, FailureEscapingACommandEndsItInABoxAndTheProgramGoesOn)
{
    bool ranPastThrow = false;
    form.first->OnClick = [&](QObject *) {
        throw std::runtime_error("Soubor je poškozen");
        ranPastThrow = true;
    };
    form.first->click();
    form.first->OnClick = [](QObject *) { throw std::bad_alloc(); };
    form.first->click();
    int laterClicks = 0;
    form.first->OnClick = [&](QObject *) { ++laterClicks; };
    form.first->click();

    EXPECT_FALSE(ranPastThrow);
    ASSERT_EQ(answerer.Boxes().size(), 2u);
    EXPECT_EQ(answerer.Boxes()[0].caption, "Cestomer");
    EXPECT_EQ(answerer.Boxes()[0].text, "Soubor je poškozen");
    EXPECT_EQ(answerer.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.Boxes()[1].text, "Nedostatek paměti !");
    EXPECT_EQ(laterClicks, 1);
    EXPECT_FALSE(Application->CommandRunning());
}

TEST_F(ApplicationTest, AbortEndsACommandWithoutABox)
{
    bool ranPastThrow = false;
    // EAbort is the quiet way out of a command: it unwinds like any exception, but the user sees
    // no box.
    form.first->OnClick = [&](QObject *) {
        throw EAbort();
        ranPastThrow = true;
    };
    form.first->click();

    EXPECT_FALSE(ranPastThrow);
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_FALSE(Application->CommandRunning());
}

TEST_F(ApplicationTest, ClickWhileACommandRunsIsIgnored)
{
    int outer = 0;
    int inner = 0;
    form.second->OnClick = [&](QObject *) { ++inner; };
    form.first->OnClick = [&](QObject *) {
        ++outer;
        // The command tries to start itself and then the other button. Neither may run, and the
        // check below shows that the button is not disabled for this: the refusal comes from the
        // running command.
        form.first->click();
        form.second->click();
        EXPECT_TRUE(form.first->isEnabled());
    };
    form.first->click();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 0);
}

TEST_F(ApplicationTest, ProcessMessagesHandlesPendingEventsAndReturns)
{
    int handled = 0;
    // Two timers are due at once, and a single call has to handle both and return without waiting
    // for more.
    QTimer::singleShot(0, [&] { ++handled; });
    QTimer::singleShot(0, [&] { ++handled; });
    Application->ProcessMessages();
    EXPECT_EQ(handled, 2);
}

TEST(ProgramTitle, IsTheProgramFileNameWithLaterLettersLowerCase)
{
    // The folder and the last extension are dropped, so map.tool.bin gives map.tool. The first
    // letter stays as it is and only the later ones are lowered: CESTOMER becomes Cestomer, while
    // cestomer keeps its small c.
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/Cestomer", "Cestomer"},
        {"/opt/CESTOMER.EXE", "Cestomer"},
        {"cestomer", "cestomer"},
        {"/x/map.tool.bin", "map.tool"},
        {"", ""},
    };
    for (const auto &[path, title] : cases)
        EXPECT_EQ(TApplication::TitleFromProgramPath(path), title) << path;
}

// The main form: each test is its own process, so each may make it.
TEST(MainFormClose, EndsTheMessageLoopWhenIdle)
{
    TwoButtonForm *form = nullptr;
    Application->CreateForm(form);
    // Queued before Run(), the close is carried out once the loop is running. Run() returns only
    // because of it.
    QTimer::singleShot(0, form, [form] { form->close(); });
    Application->Run();
    EXPECT_FALSE(form->isVisible());
}

TEST(MainFormClose, DuringACommandWaitsForTheCommandToReturn)
{
    TwoButtonForm *form = nullptr;
    Application->CreateForm(form);
    DialogAnswerer answerer;
    bool visibleAfterClose = false;
    bool commandFinished = false;
    // The close is queued inside the command and delivered by ProcessMessages(), so it arrives
    // while the command is on the stack. The window has to stay visible until the command returns,
    // and only then may Run() end.
    form->first->OnClick = [&](QObject *) {
        QTimer::singleShot(0, form, [form] { form->close(); });
        Application->ProcessMessages();
        visibleAfterClose = form->isVisible();
        commandFinished = true;
    };
    // The command is started from inside the loop, as a user's click would be; started before
    // Run(), it would not test how the loop ends.
    QTimer::singleShot(0, form, [form] { form->first->click(); });
    Application->Run();

    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(commandFinished);
    EXPECT_TRUE(answerer.Boxes().empty()) << "no prompt on the way out";
}

// SIGTERM (a logout) while a command waits on a box or the file dialog: the
// window closes as cancelled, no box follows, and the loop ends. Nothing
// answers here; a window still open after seconds is closed by the test and
// counted as the fault.
TEST(EndOnSignal, ClosesTheWindowACommandWaitsOnAndTheLoopEnds)
{
    TwoButtonForm *form = nullptr;
    Application->CreateForm(form);
    TOpenDialog dialog(form);
    dialog.Title = "Mapa";
    struct Case {
        const char *what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"an error box",
         [] { Application->MessageBox("Nedostatek paměti !", "Cestomer", MB_ICONERROR); }},
        {"the file dialog", [&dialog] { EXPECT_FALSE(dialog.Execute()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int leftOpen = 0;
        bool returned = false;
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (QWidget *window = QApplication::activeModalWidget()) {
                ++leftOpen;
                window->close();
            }
        });
        watchdog.start(3000);
        form->first->OnClick = [&](QObject *) {
            QTimer::singleShot(100, [] { std::raise(SIGTERM); });
            c.open();
            returned = true;
            Application->MessageBox("Zvolte mapu !", "Chyba", MB_ICONERROR);
        };
        QTimer::singleShot(0, form, [form] { form->first->click(); });
        Application->Run();

        EXPECT_TRUE(returned);
        EXPECT_EQ(leftOpen, 0);
        EXPECT_FALSE(Application->CommandRunning());
    }
}

// A window's thread blocked where it handles no events (a read that never
// returns) cannot hear a signal. A second signal ends the program at once, and
// without one the watch's own thread ends it when its grace is over; either
// way with exit status 0, as a close. Each case runs in a child process.
TEST(EndOnSignal, ABlockedWindowEndsAtTheSecondSignalOrAfterTheGrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                std::raise(signal);
                std::fputs("the first signal is told to the loop\n", stderr);
                std::raise(signal);
                std::_Exit(3);
            },
            testing::ExitedWithCode(0), "the first signal is told to the loop");
    }
    const auto blocked = [] {
        std::raise(SIGTERM);
        std::fputs("blocked\n", stderr);
        const auto grace = TTerminationSignals::DefaultGrace;
        std::this_thread::sleep_for(grace * 5);
        std::_Exit(3);
    };
    EXPECT_EXIT(blocked(), testing::ExitedWithCode(0), "blocked");
}

// Once the loop has ended, the watch stands down: the program's own end may
// take its time, and a later signal is a first one again, for a loop run anew.
TEST(EndOnSignal, TheEndOfTheLoopAnswersTheSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto twice = [] {
        TwoButtonForm *form = nullptr;
        Application->CreateForm(form);
        const auto endBySignal = [] {
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
            Application->Run();
        };
        endBySignal();
        std::this_thread::sleep_for(TTerminationSignals::DefaultGrace * 3 / 2);
        endBySignal();
        std::_Exit(7);
    };
    EXPECT_EXIT(twice(), testing::ExitedWithCode(7), "");
}

#ifdef PLATFORM_HAS_XCB

// An X event as Qt's xcb platform hands it to the native event filters.
void deliverXcbEvent(std::uint8_t responseType, WId window)
{
    // Zeroed first, so the fields not set here have a defined value.
    xcb_destroy_notify_event_t event{};
    event.response_type = responseType;
    event.event = static_cast<xcb_window_t>(window);
    event.window = static_cast<xcb_window_t>(window);
    qintptr result = 0;
    // Calls the installed filters directly and returns when they have run, so no X server is
    // needed and the event may live on the stack. The type name is the one Qt passes for xcb
    // events.
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

TEST(MainWindowDestroyed, EndsTheMessageLoopWhenIdle)
{
    TwoButtonForm *form = nullptr;
    Application->CreateForm(form);
    // Events that must not end the program. The high bit, 0x80, marks an event that another client
    // sent instead of the X server, so it does not prove that the window is gone.
    const struct {
        const char *what;
        std::uint8_t type;
        bool ownWindow;
    } ignored[] = {
        {"another window destroyed", XCB_DESTROY_NOTIFY, false},
        {"the window unmapped", XCB_UNMAP_NOTIFY, true},
        {"a destruction another client sent", XCB_DESTROY_NOTIFY | 0x80, true},
    };
    WId own = 0;
    bool terminated = false;
    QTimer::singleShot(0, form, [&] {
        // Stays 0 if the form has no native window; the check after Run() then fails, as the
        // events would have named no real window.
        own = form->internalWinId();
        // These come before the real event, since after it Terminated() is true and could no
        // longer tell them apart.
        for (const auto &event : ignored) {
            deliverXcbEvent(event.type, event.ownWindow ? own : own + 1);
            EXPECT_FALSE(Application->Terminated()) << event.what;
        }
        deliverXcbEvent(XCB_DESTROY_NOTIFY, own);
        terminated = Application->Terminated();
        if (!terminated)
            form->close(); // ends the loop all the same
    });
    Application->Run();

    EXPECT_NE(own, 0u);
    EXPECT_TRUE(terminated);
}

TEST(MainWindowDestroyed, DuringACommandEndsItThroughTerminatedThenTheLoop)
{
    TwoButtonForm *form = nullptr;
    Application->CreateForm(form);
    DialogAnswerer answerer;
    bool terminatedInCommand = false;
    bool visibleThen = false;
    form->first->OnClick = [&](QObject *) {
        // The event is queued so that it arrives through ProcessMessages() in the middle of the
        // command.
        QTimer::singleShot(0, form,
                           [form] { deliverXcbEvent(XCB_DESTROY_NOTIFY, form->internalWinId()); });
        Application->ProcessMessages();
        // The order under test: Terminated() turns true at once, the form is still visible, the
        // command sees the flag and leaves through EAbort without a box, and only then does Run()
        // return.
        terminatedInCommand = Application->Terminated();
        visibleThen = form->isVisible();
        if (terminatedInCommand)
            throw EAbort(); // as a long computation ends
        form->close();      // ends the loop all the same
    };
    QTimer::singleShot(0, form, [form] { form->first->click(); });
    Application->Run();

    EXPECT_TRUE(terminatedInCommand);
    EXPECT_TRUE(visibleThen) << "the loop ends only when the command has returned";
    EXPECT_FALSE(Application->CommandRunning());
    EXPECT_TRUE(answerer.Boxes().empty()) << "no prompt on the way out";
}

#endif

} // namespace
