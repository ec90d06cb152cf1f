#pragma once

#include "system/numbered_claim.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

// A top-level window. Closing the application's main form ends the program;
// a close that comes while a command runs is recorded, the window stays, and
// the program ends when the command has returned.
//
// A form's stored layout is made for one screen resolution; on another the
// window font is scaled with the resolution, and every place and size with
// the font's text height (Scaled()).
//
// A form takes a local file dropped on it when it has an OnFileDrop handler.
class TForm : public QWidget {
public:
    explicit TForm(QWidget *parent = nullptr);

    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void SetClientSize(int width, int height) { resize(width, height); }

    // Puts the window at `place` with the client size `clientSize`, moved and
    // then shrunk as far as needed to lie within its screen's available area.
    // A window manager's frame is known only once it has framed the shown
    // window: the window is then fitted once more, frame and all.
    // Where other windows of the program are open on the same display, the
    // window goes a title bar's height down and right of `place` for each
    // window before it (the lowest number none of them holds), so that it
    // does not hide one exactly.
    void PlaceOnScreen(const QPoint &place, const QSize &clientSize);
    // Which of the program's windows on this display this one is, from 0;
    // 0 where that cannot be told.
    int WindowNumber() const { return windowNumber_; }

    // The window font: the first of `families` the machine has (the closest
    // sans-serif face if none), sized so that its text is `designTextHeight`
    // pixels high at `designPpi` and scaled for this screen.
    void SetWindowFont(const QStringList &families, int designTextHeight, int designPpi = 96);
    int Scaled(int designPixels) const;

    // Runs as a command of the application with the path of one local file
    // dropped on the form. A drag of anything else, or one while a command
    // runs, shows that it cannot be dropped here.
    std::function<void(const QString &path)> OnFileDrop;

    // Told of each key that no control of the form took; true when it took
    // the key. It runs during a command's event handling too.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The file a drag would have the form load: one local file, while no
    // command runs; else an empty string.
    QString fileToTake(const QMimeData *dragged) const;

    // The frame around the client area; none before a window manager has
    // framed the window, or without one.
    QMargins frameMargins() const;
    // Fits the framed window into its screen's available area, once the
    // frame is known; until then it leaves the window as it is.
    void fitFrameOnScreen();

    // How far the place goes for the windows before this one: a title bar's
    // height down and right for each, the frame's own once it is known.
    QPoint cascadeOffset(const QMargins &frame) const;

    bool frameFitPending_ = false;
    QPoint place_;
    std::optional<NumberedClaim> windowClaim_;
    int windowNumber_ = 0;
    int textHeight_ = 0;
    int designTextHeight_ = 0;
};
