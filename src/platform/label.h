#pragma once

#include <QLabel>

// A line of text whose width follows the text.
class TLabel : public QLabel {
public:
    explicit TLabel(QWidget *parent) : QLabel(parent) { setFocusPolicy(Qt::NoFocus); }

    void SetCaption(const QString &caption)
    {
        setText(caption);
        resize(sizeHint().width(), height());
    }
    // Places the label; its width stays that of its text.
    void SetPlace(int left, int top, int height)
    {
        setGeometry(left, top, sizeHint().width(), height);
    }
};
