#include "platform/application.h"

#include "platform/message_pump.h"
#include "platform/modal_window.h"
#include "platform/native_window_watch.h"
#include "platform/status_bar_accessible.h"
#include "platform/termination_signals.h"
#include "system/malloc_arenas.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <algorithm>
#include <new>

TApplication *Application = nullptr;

namespace {

// Last line of defence: a failure thrown from an event override that did not
// go through TApplication::Dispatch must still not cross the event loop.
class GuardedQApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (Application != nullptr)
                Application->HandleException(std::current_exception());
            return false;
        }
    }
};

// Ctrl+C in a box puts its caption, text and detail on the clipboard, as a
// box of the classic desktop does: the path and reason of a failed read go
// into a report whole.
class BoxCopier : public QObject {
public:
    explicit BoxCopier(QMessageBox &box) : QObject(&box), box_(box)
    {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &box_ || event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent *>(event) != QKeySequence::Copy)
            return false;
        QString text = box_.windowTitle() + u'\n' + box_.text();
        if (!box_.informativeText().isEmpty())
            text += u'\n' + box_.informativeText();
        QGuiApplication::clipboard()->setText(text);
        return true;
    }

private:
    QMessageBox &box_;
};

QMessageBox::Icon iconOf(int flags)
{
    return (flags & 0xF0) == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon;
}

QString messageOf(std::exception_ptr failure, const TApplication &application)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return application.OutOfMemoryText;
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return application.UnknownFailureText;
    }
}

} // namespace

TApplication::TApplication(int argc, char *argv[])
{
    // With an arena for each of Qt's threads, over 400 MiB of address space
    // would be gone at rest, taken from the maps the program could load.
    UseFewMallocArenas();
    // Qt takes its own options (-platform, -style, -geometry ...) from the
    // command line; the rest is the program's.
    if (argc > 0)
        argv_.assign(argv, argv + argc);
    else
        argv_.push_back(const_cast<char *>("application"));
    argc_ = static_cast<int>(argv_.size());
    argv_.push_back(nullptr);
    // Layouts are in screen pixels and scale with the window font themselves;
    // Qt must not scale them a second time.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qt_ = std::make_unique<GuardedQApplication>(argc_, argv_.data());
    Title = TitleFromProgramPath(QCoreApplication::applicationFilePath());
    Application = this;
}

TApplication::~TApplication()
{
    terminationSignals_.reset();
    mainWindowWatch_.reset();
    forms_.clear();
    translator_.reset();
    qt_.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // The main form's close decides when the program ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any status bar is made, so that each one's first interface for
    // screen readers is already its own.
    TStatusBarAccessible::Install();
    // A signal to end is a close nobody can answer, as a destroyed window is.
    terminationSignals_ = std::make_unique<TTerminationSignals>([this] { Terminate(); });
    // Qt's own dialogs speak the user's language, as the desktop's would.
    translator_ = std::make_unique<QTranslator>();
    if (translator_->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator_.get());
}

void TApplication::adoptForm(std::unique_ptr<QWidget> form)
{
    if (mainForm_ == nullptr) {
        mainForm_ = form.get();
        // A window gone is a close nobody can answer: the running command
        // ends through Terminated(), as after a close.
        mainWindowWatch_ =
            std::make_unique<TNativeWindowWatch>(*mainForm_, [this] { Terminate(); });
    }
    forms_.push_back(std::move(form));
}

void TApplication::Run()
{
    if (!terminated_ && mainForm_ != nullptr) {
        mainForm_->show();
        QApplication::exec();
    }
    terminated_ = false;
    // The end a signal asked for has come; what follows is the program's own.
    if (terminationSignals_)
        terminationSignals_->Answered();
}

void TApplication::Terminate()
{
    terminated_ = true;
    if (!CommandRunning()) {
        QCoreApplication::quit();
        return;
    }
    // A box or dialog left open would hold the command, and with it the end,
    // until somebody answers it: at a logout, or with the main window gone,
    // nobody will.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window);
            dialog != nullptr && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

int TApplication::MessageBox(const QString &text, const QString &caption, int flags,
                             const QString &detail)
{
    if (terminated_)
        return IDOK; // nobody left to read it
    ModalSession session(mainForm_);
    QMessageBox box(iconOf(flags), caption, text, QMessageBox::Ok, session.Owner());
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    new BoxCopier(box);
    session.Exec(box, 2);
    return IDOK;
}

bool TApplication::MessagesDue()
{
    return MessagePump::Due();
}

void TApplication::ProcessMessages()
{
    MessagePump::Dispatch();
}

void TApplication::ProcessMessagesOrAbort()
{
    ProcessMessages();
    if (terminated_)
        throw EAbort();
    if (stopAsked_) {
        stopAsked_ = false;
        throw EStop();
    }
}

void TApplication::StopCommand()
{
    if (CommandRunning())
        stopAsked_ = true;
}

void TApplication::NoteMessagesHandled()
{
    MessagePump::NoteHandled();
}

bool TApplication::RunCommand(const std::function<void()> &command)
{
    if (CommandRunning())
        return false;
    struct CommandScope {
        TApplication &application;
        explicit CommandScope(TApplication &app) : application(app) { ++application.commandDepth_; }
        ~CommandScope() { application.leaveCommand(); }
    } scope(*this);
    Dispatch(command);
    return true;
}

void TApplication::leaveCommand()
{
    --commandDepth_;
    stopAsked_ = false;
    // A close that came in while the command ran takes effect now.
    if (!CommandRunning() && terminated_)
        QCoreApplication::quit();
}

void TApplication::Dispatch(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const EAbort &) {
        // ended on purpose: nothing to report
    } catch (const EStop &) {
        // stopped by the user: the same
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr failure)
{
    MessageBox(messageOf(failure, *this), Title, MB_ICONERROR | MB_OK);
}

QString TApplication::TitleFromProgramPath(const QString &path)
{
    const QString name = QFileInfo(path).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}
