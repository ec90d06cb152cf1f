#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QSizeGrip;

// A status line of text panels along the bottom edge of its parent, over the
// full width, with a size grip at its right end. Each panel has a sunken
// border and left-aligned text; the last panel reaches to the right end. For
// assistive technology each panel is a child of the bar, named by its text,
// and a new text is announced.
class TStatusBar : public QWidget {
public:
    explicit TStatusBar(QWidget *parent);

    void SetHeight(int height);
    void AddPanel(int width);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    int PanelWidth(int index) const { return panels_.at(index).width; }
    const QString &PanelText(int index) const { return panels_.at(index).text; }

    // The new text shows at the next repaint; the same text again does nothing.
    void SetPanelText(int index, const QString &text);
    // Called with the panel's index each time a panel's text has changed.
    std::function<void(int index)> OnPanelTextChange;

    // TEMPORARY until the progress bar lands.
    void ShowProgress(int) {}
    void HideProgress() {}
    bool ProgressShown() const { return false; }
    int Progress() const { return 0; }

    // The panel's area in the bar's coordinates.
    QRect PanelRect(int index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Panel {
        int width = 50;
        QString text;
    };

    void alignToParent();

    std::vector<Panel> panels_;
    QSizeGrip *grip_ = nullptr;
};
