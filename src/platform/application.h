#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QTranslator;
class TNativeWindowWatch;
class TTerminationSignals;

// Flags and results of TApplication::MessageBox, with their classic values.
enum MessageBoxFlag : int {
    MB_OK = 0x00,
    MB_ICONERROR = 0x10,
};
enum MessageBoxResult : int { IDOK = 1 };

// Thrown to end the running command without a word: the event dispatch lets
// it pass without a box, as it does for no other failure.
struct EAbort {};

// Thrown where a long command can stop, after the user asked it to (see
// StopCommand): the stage it stops says what is left; the event dispatch lets
// it pass without a box, as EAbort.
struct EStop {};

// The application object: owns the Qt application and the forms, runs the
// message loop, shows message boxes and turns failures that escape an event
// handler into an error box instead of letting them cross Qt's frames.
//
// One instance per process, made in main(); `Application` points to it.
class TApplication {
public:
    // Qt takes the options it knows (-platform, -style ...) from the command
    // line; QCoreApplication::arguments() holds the rest.
    TApplication(int argc, char *argv[]);
    ~TApplication();

    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Also makes SIGTERM, SIGINT and SIGHUP end the program as a close would;
    // a second one, or a window that does not end within seconds, ends it at
    // once.
    void Initialize();

    // Creates a form; the first one made becomes the main form. The
    // application owns it and destroys it when the application ends. The main
    // form's native window destroyed by another program ends the application
    // as a close of the form would.
    template <class Form> void CreateForm(Form *&reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        adoptForm(std::move(form));
    }

    // Shows the main form and runs the message loop until Terminate().
    void Run();

    // Ends the message loop, or, while a command runs, as soon as the command
    // has returned to it: its open boxes and dialogs close as cancelled, and
    // it shows no more.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // An application-modal box; every window of the program takes no input
    // while it is open, and the focus goes back where it was after OK.
    // `detail`, when given, stands under the text. Ctrl+C copies the caption,
    // the text and the detail, a line each.
    int MessageBox(const QString &text, const QString &caption, int flags,
                   const QString &detail = QString());

    // Handles every pending event, then returns. Called often, as after each
    // step of a long computation, it dispatches only when the last dispatch is
    // some milliseconds ago, which nobody can see, and returns at once else.
    void ProcessMessages();
    // ProcessMessages for a long command that the user may end or stop: when
    // the events handled told the application to end, throws EAbort; when
    // they asked the command to stop, throws EStop, once.
    void ProcessMessagesOrAbort();
    // Asks the running command to stop where it next handles events; nothing
    // when no command runs.
    void StopCommand();
    // Whether ProcessMessages would dispatch now; so cheap that a caller can
    // ask each time and prepare what only a dispatch would show just then.
    bool MessagesDue();

    // Messages were just handled by another loop (a modal window's): the next
    // dispatch is due only after the usual interval.
    void NoteMessagesHandled();

    // Runs a command (a user's action such as a click). A command does not
    // start while another one runs; returns false then. A failure that escapes
    // the command ends it and is shown in an error box.
    bool RunCommand(const std::function<void()> &command);
    bool CommandRunning() const { return commandDepth_ > 0; }

    // Runs an event handler, showing a failure that escapes it.
    void Dispatch(const std::function<void()> &handler);
    void HandleException(std::exception_ptr failure);

    QWidget *MainForm() const { return mainForm_; }

    // The caption of the error box for unhandled failures: the program file's
    // name without extension, first letter kept, later letters lower case.
    QString Title;
    static QString TitleFromProgramPath(const QString &path);
    // The texts of those boxes: for a lack of memory, and for a failure that
    // tells nothing of itself. The program hands in its own.
    QString OutOfMemoryText = QStringLiteral("Out of memory !");
    QString UnknownFailureText = QStringLiteral("Unknown failure !");

private:
    void adoptForm(std::unique_ptr<QWidget> form);
    void leaveCommand();

    int argc_ = 1;
    std::vector<char *> argv_;
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<QTranslator> translator_;
    std::vector<std::unique_ptr<QWidget>> forms_;
    QWidget *mainForm_ = nullptr;
    std::unique_ptr<TNativeWindowWatch> mainWindowWatch_;
    std::unique_ptr<TTerminationSignals> terminationSignals_;
    int commandDepth_ = 0;
    bool terminated_ = false;
    bool stopAsked_ = false;
};

extern TApplication *Application;
