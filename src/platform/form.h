#pragma once

#include <QWidget>

// A top-level window. Closing the application's main form ends the program;
// a close that comes while a command runs is recorded, the window stays, and
// the program ends when the command has returned.
//
// A form's stored layout is made for one screen resolution; on another the
// window font is scaled with the resolution, and every place and size with
// the font's text height (Scaled()).
class TForm : public QWidget {
public:
    explicit TForm(QWidget *parent = nullptr);

    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void SetClientSize(int width, int height) { resize(width, height); }

    // The window font: `family` or the closest the machine has, sized so that
    // its text is `designTextHeight` pixels high at `designPpi` and scaled for
    // this screen.
    void SetWindowFont(const QString &family, int designTextHeight, int designPpi = 96);
    int Scaled(int designPixels) const;
    int TextHeight() const { return textHeight_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int textHeight_ = 0;
    int designTextHeight_ = 0;
};
