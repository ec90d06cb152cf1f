#pragma once

#include <QPushButton>
#include <functional>

// A push button whose click runs a command of the application: a click while
// another command runs is ignored. Space and Enter click it while it has the
// focus.
class TButton : public QPushButton {
public:
    using ClickHandler = std::function<void(QObject *sender)>;

    explicit TButton(QWidget *parent);

    void SetCaption(const QString &caption) { setText(caption); }
    QString Caption() const { return text(); }

    ClickHandler OnClick;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runClick();
};
