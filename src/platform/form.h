#pragma once

#include <QWidget>

// A top-level window. Closing the application's main form ends the program;
// a close that comes while a command runs is recorded, the window stays, and
// the program ends when the command has returned.
class TForm : public QWidget {
public:
    explicit TForm(QWidget *parent = nullptr);

    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void SetClientSize(int width, int height) { resize(width, height); }

protected:
    void closeEvent(QCloseEvent *event) override;
};
