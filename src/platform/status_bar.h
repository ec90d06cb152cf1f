#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QProgressBar;
class QSizeGrip;

// A status line of text panels along the bottom edge of its parent, over the
// full width, with a size grip at its right end. Each panel has a sunken
// border and left-aligned text; the last panel reaches to the right end. A
// text too long for its panel is drawn elided in the middle, and hovering
// over the panel shows the whole text as a tooltip.
//
// The last panel may hold a progress bar at its right end, just left of the
// size grip, which shows the share done or, where that is not known, only
// that work goes on (Qt's busy bar); a short text may stand just left of the
// bar, and that panel's text then ends before them. The panel's own text
// comes first: the text beside the bar yields to it, through shorter forms
// of itself. Hovering over the bar or its text shows the bar's tooltip.
//
// For assistive technology each panel is a child of the bar, named by its
// whole text, and a new text is announced; the progress bar is a child too,
// whose value is the whole percent done, announced only when that changes,
// and whose description is its tooltip.
// (TApplication::Initialize has Qt read a bar's panels through
// TStatusBarAccessible.)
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

    // The panel's area in the bar's coordinates.
    QRect PanelRect(int index) const;
    // Where the panel's text is drawn: inside its margins and, for the last
    // panel, left of the size grip and of the progress bar.
    QRect PanelTextRect(int index) const;
    // The text as drawn: whole if it fits, else elided in the middle.
    QString ShownPanelText(int index) const;
    // A note on the panel's text, shown in its tooltip below the text and
    // read to screen readers as the panel's description; empty for none.
    void SetPanelNote(int index, const QString &note);
    const QString &PanelNote(int index) const { return panels_.at(index).note; }
    // The whole text when the panel shows it elided, then the note; empty
    // when there is neither. OnPanelToolTip, when set, makes it from that.
    QString PanelToolTip(int index) const;
    // Asked each time a panel's tooltip is made, with what it would be
    // without: returns the tooltip to show.
    std::function<QString(int index, const QString &standard)> OnPanelToolTip;

    // Makes the bar take the focus by Tab, shown by a focus frame inside the
    // panel `index`, its look unchanged without the focus; -1: no focus.
    void SetFocusPanel(int index);
    int FocusPanel() const { return focusPanel_; }
    // A right click on a panel, or the menu key with the focus (then on the
    // focus panel): the panel and where a menu would open, on the screen.
    std::function<void(int index, const QPoint &globalPos)> OnPanelContextMenu;

    // Shows the progress bar, or moves it, at `permille` thousandths done
    // (held to 0..1000); the bar itself moves by whole percent.
    void ShowProgress(int permille);
    // Shows the progress bar, or turns it, to tell only that work goes on.
    void ShowActivity();
    // Hides the bar, its text and its tooltip.
    void HideProgress();
    bool ProgressShown() const { return progress_ >= 0; }
    // Whether the bar shows only that work goes on.
    bool ProgressBusy() const { return ProgressShown() && busy_; }
    // The thousandths last shown; 0 while the bar is hidden or busy.
    int Progress() const { return ProgressShown() && !busy_ ? progress_ : 0; }
    // The progress bar's area in the bar's coordinates; empty while hidden.
    QRect ProgressRect() const;
    // What a screen reader calls the progress bar.
    void SetProgressName(const QString &name);

    // The text just left of the progress bar while it shows, and shorter
    // forms of it, longest first, for where it does not fit beside the
    // panel's own text.
    void SetProgressText(const QString &text, const QStringList &shorter = {});
    const QString &ProgressText() const { return progressText_; }
    // The form drawn: the longest that fits whole beside the panel's own
    // text, else the shortest; empty while the bar is hidden.
    QString ShownProgressText() const;
    // Where it is drawn, just left of the bar. A form that fits beside the
    // panel's own text takes its own width; where none does, the shortest
    // takes at most half the room left of the bar, elided, the panel's text
    // the rest. Empty while the bar is hidden.
    QRect ProgressTextRect() const;
    // The tooltip of the bar and of its text, a screen reader's description
    // of the bar.
    void SetProgressToolTip(const QString &tip);
    QString ProgressToolTip() const;

protected:
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Panel {
        int width = 50;
        QString text;
        QString note;
    };

    void alignToParent();
    QRect gripRect() const;
    void placeProgressBar();
    // The right edge the last panel's contents stop before the size grip.
    int lastPanelEnd(int margin) const;
    struct ProgressTextPlace {
        QString text;
        QRect rect;
    };
    ProgressTextPlace progressTextPlace() const;

    std::vector<Panel> panels_;
    QSizeGrip *grip_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    int progress_ = -1; // thousandths done; -1 while hidden
    bool busy_ = false;
    QString progressText_;
    QStringList shorterProgressTexts_;
    int focusPanel_ = -1;
};
