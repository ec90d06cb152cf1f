#pragma once

#include <QGroupBox>

// A captioned frame that holds other controls at fixed places.
class TGroupBox : public QGroupBox {
public:
    explicit TGroupBox(QWidget *parent) : QGroupBox(parent) { setFocusPolicy(Qt::NoFocus); }

    void SetCaption(const QString &caption) { setTitle(caption); }
};
