#pragma once

#include <QAccessibleWidget>
#include <vector>

class TStatusBar;

// A status bar for assistive technology: its panels come first among its
// children, each with the panel's whole text as its name, then its child
// widgets (the size grip, the progress bar).
class TStatusBarAccessible : public QAccessibleWidget {
public:
    explicit TStatusBarAccessible(TStatusBar *bar);

    // Makes Qt use this interface for every status bar; more calls add nothing.
    static void Install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

protected:
    ~TStatusBarAccessible() override;

private:
    TStatusBar *bar() const;
    int panelCount() const;

    // The panels' interfaces, made when first asked for; Qt's cache holds them.
    mutable std::vector<QAccessible::Id> panelIds_;
};
