#include "platform/form.h"

#include "platform/application.h"
#include "platform/file_names.h"
#include "platform/screen_fit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <string>
#include <unistd.h>

namespace {

QFont fontOfPixelSize(const QStringList &families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

// The pixel size whose text height comes closest to `textHeight`, the
// smaller size where two are equally close.
int pixelSizeForTextHeight(const QStringList &families, int textHeight)
{
    int best = textHeight;
    int bestMiss = -1;
    // The search runs from half to twice the wanted height, so 12 tries the sizes 6 to 24. It
    // measures each one because a font's text height differs from its pixel size.
    for (int size = std::max(1, textHeight / 2); size <= textHeight * 2; ++size) {
        const int miss =
            std::abs(QFontMetrics(fontOfPixelSize(families, size)).height() - textHeight);
        if (bestMiss < 0 || miss < bestMiss) {
            best = size;
            bestMiss = miss;
        }
    }
    return best;
}

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    // Several files or a remote one count as no file, and the drag is then refused.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return QString();
    // The path's bytes as the URL carries them, not as UTF-8 would read them.
    return FileNameFromBytes(
        QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1()));
}

// So many windows are told apart; more all go to the first one's place.
constexpr int CountedWindows = 16;

// What the program's windows on one display of one user's session share,
// and others not: windows on another display never meet. None where there
// is no screen shared with other programs (the offscreen platform).
std::string windowsKey()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.isEmpty() || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal"))
        return {};
    const char *displayVariable =
        platform.startsWith(QLatin1String("wayland")) ? "WAYLAND_DISPLAY" : "DISPLAY";
    const QByteArray where = QString::number(getuid()).toUtf8() + '\n' +
                             qgetenv("XDG_RUNTIME_DIR") + '\n' + platform.toUtf8() + '\n' +
                             qgetenv(displayVariable);
    // A fixed length, well within a socket's name.
    return QCoreApplication::applicationName().left(32).toStdString() + "-windows-" +
           QCryptographicHash::hash(where, QCryptographicHash::Sha256)
               .toHex()
               .left(32)
               .toStdString();
}

} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent)
{
    // Without this Qt sends the form no drag or drop events.
    setAcceptDrops(true);
}

void TForm::PlaceOnScreen(const QPoint &place, const QSize &clientSize)
{
    if (!windowClaim_) {
        if (const std::string key = windowsKey(); !key.empty()) {
            windowClaim_.emplace(key, CountedWindows);
            windowNumber_ = std::max(0, windowClaim_->Number());
        }
    }
    place_ = place;
    const QMargins frame = frameMargins();
    QRect bounds(place + cascadeOffset(frame), clientSize);
    if (const QScreen *shown = screen())
        bounds = FitInside(bounds, shown->availableGeometry(), frame);
    SetClientSize(bounds.width(), bounds.height());
    // A window's position is its frame's.
    move(bounds.topLeft() - QPoint(frame.left(), frame.top()));
    frameFitPending_ = true;
    fitFrameOnScreen();
}

QPoint TForm::cascadeOffset(const QMargins &frame) const
{
    const int step = frame.top() > 0
                         ? frame.top()
                         : style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QPoint(step, step) * windowNumber_;
}

QMargins TForm::frameMargins() const
{
    // Both rectangles have inclusive edges, so plain differences give the frame's thickness on
    // each side. All four are zero while no frame is known.
    const QRect outer = frameGeometry();
    const QRect client = geometry();
    return QMargins(client.left() - outer.left(), client.top() - outer.top(),
                    outer.right() - client.right(), outer.bottom() - client.bottom());
}

void TForm::fitFrameOnScreen()
{
    const QMargins frame = frameMargins();
    if (!frameFitPending_ || !isVisible() || frame.isNull())
        return;
    // Once: a later move or resize is the user's, or the window manager's.
    frameFitPending_ = false;
    const QScreen *shown = screen();
    if (shown == nullptr)
        return;
    QRect wanted = geometry();
    // Moved by the real title bar's height now, the frame's top left where
    // the place was, as without a window before it.
    if (windowNumber_ > 0)
        wanted.moveTopLeft(place_ + cascadeOffset(frame) + QPoint(frame.left(), frame.top()));
    const QRect fitted = FitInside(wanted, shown->availableGeometry(), frame);
    if (fitted != geometry())
        setGeometry(fitted);
}

bool TForm::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // The window takes its place on the screen after its show event.
        QTimer::singleShot(0, this, [this] { fitFrameOnScreen(); });
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // A window manager's framing of the shown window moves it.
        fitFrameOnScreen();
        break;
    default:
        break;
    }
    return handled;
}

void TForm::SetWindowFont(const QStringList &families, int designTextHeight, int designPpi)
{
    const QScreen *shown = screen();
    // Without a screen the design resolution stands in, which leaves the size unscaled.
    const double ppi = shown != nullptr ? shown->logicalDotsPerInch() : designPpi;
    const int designSize = pixelSizeForTextHeight(families, designTextHeight);
    // A design size of 11 at 96 ppi becomes 16.5 at 144 ppi, rounded to 17. designPpi divides, so
    // it must not be zero.
    const int size = static_cast<int>(std::lround(designSize * ppi / designPpi));
    const QFont font = fontOfPixelSize(families, std::max(1, size));
    setFont(font);
    // The height is measured from the final font, since rounding and the font's own metrics keep
    // it from following ppi exactly.
    textHeight_ = QFontMetrics(font).height();
    designTextHeight_ = designTextHeight;
}

int TForm::Scaled(int designPixels) const
{
    // A design height of zero must return here, as it would divide below. With a design height of
    // 16 and an actual one of 20, 100 pixels become 125.
    if (designTextHeight_ == 0 || textHeight_ == designTextHeight_)
        return designPixels;
    return static_cast<int>(
        std::lround(static_cast<double>(designPixels) * textHeight_ / designTextHeight_));
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (Application == nullptr || Application->MainForm() != this) {
        event->accept();
        return;
    }
    // The main form refuses to close under a running command, yet Terminate is called in both
    // cases. Other forms close at once without it.
    if (Application->CommandRunning()) {
        event->ignore();
    } else {
        event->accept();
    }
    Application->Terminate();
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // The handler sees keypad keys without their modifier; when it returns false, the key goes on
    // to QWidget.
    if (OnKeyDown && OnKeyDown(event->key(), event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering must pass the same test as moving, because Qt sends no moves or drop to a widget
    // that did not accept the enter.
    dragMoveEvent(event);
}

QString TForm::fileToTake(const QMimeData *dragged) const
{
    // Asked anew for each drag event, since a command may start or end while the drag is under
    // way.
    if (!OnFileDrop || Application == nullptr || Application->CommandRunning())
        return QString();
    return droppedFile(dragged);
}

void TForm::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fileToTake(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm::dropEvent(QDropEvent *event)
{
    const QString path = fileToTake(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag source waits for the drop to be answered; the load runs after.
    QTimer::singleShot(0, this, [this, path] {
        // The handler and Application are tested again because either may have gone since the
        // drop. The timer is bound to the form, so it does not fire once the form is destroyed.
        if (OnFileDrop && Application != nullptr)
            Application->RunCommand([this, &path] { OnFileDrop(path); });
    });
}
