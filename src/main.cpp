#include "main.h"

#include "cell_colours.h"
#include "count_texts.h"
#include "icons/app_icon.h"
#include "platform/anchors.h"
#include "platform/application.h"
#include "platform/control.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <algorithm>
#include <cmath>

TfrmMain *frmMain = nullptr;
THistoryList FoundPaths;

namespace {

// The stored layout of the main window: places and sizes in pixels at 96
// pixels per inch, where the window font's text is 13 pixels high.
struct Bounds {
    int left, top, width, height;
};
struct StatusPanelLayout {
    int width;
    const char *text;
};
struct LegendRowLayout {
    char code; // the cell code whose colour the square shows
    const char *caption;
    const char *tip; // what the colour means, over the square and its label
};

constexpr int DesignPpi = 96;
constexpr int DesignTextHeight = 13;
// The layout was made for faces narrower than the usual free ones; where the
// window's face is missing, and in the status line, a condensed face keeps
// every text within its place at the desktop's sizes.
constexpr const char *WindowFontFamily = "MS Sans Serif";
constexpr const char *NarrowFontFamily = "DejaVu Sans Condensed";

constexpr const char *FormCaption = "Cestomer";
constexpr QPoint FormPlace{216, 146};
constexpr QSize FormClientSize{593, 687};

constexpr const char *ButtonCaption = "Načíst mapu";
constexpr Bounds ButtonBounds{435, 8, 153, 33};

constexpr int StatusBarHeight = 19;
constexpr const char *StatusBarName = "Stavový řádek"; // for screen readers
constexpr const char *ProgressName = "Průběh hledání";
constexpr StatusPanelLayout StatusPanels[] = {
    {100, Texts::Ready}, {50, nullptr}, // the count, from the start on
};

constexpr Bounds GridBounds{0, 0, 428, 667};
constexpr int GridCellSize = TfrmMain::DefaultCellSize; // screen pixels, whatever the resolution
constexpr const char *GridName = "Mapa";
constexpr const char *GridNoMapDescription = "Mapa není načtena";

constexpr const char *LegendCaption = "Legenda";
constexpr Bounds LegendBounds{432, 48, 158, 618};
constexpr LegendRowLayout LegendRows[] = {
    {'X', "Zakázané pole", "Zakázané pole (X): žádná cesta jím nevede"},
    {'.', "Cesta", "Cesta (.): pole, kudy cesty vedou"},
    {':', "Bezpečná cesta", "Bezpečná cesta (:): prochází se stejně jako cesta"},
    {'S', "Start", "Start (S): odsud cesty vycházejí"},
    {'C', "Cíl", "Cíl (C): sem cesty vedou"},
    {'O', "Nalezená cesta", "Nalezená cesta: pole nejkratší nalezené cesty"},
};
// A cell of no other code, as the grid's tooltip names it (drawn white).
constexpr const char *PlainCellKind = "volné pole";
constexpr int LegendSquareLeft = 16;
constexpr int LegendFirstSquareTop = 24;
constexpr int LegendSquareSize = 33;
constexpr int LegendRowPitch = 40;
constexpr int LegendLabelLeft = 58;
constexpr int LegendLabelDrop = 8; // a label's top below its square's top
constexpr int LegendLabelHeight = 13;
// The least client area: the legend whole, its rows and its frame, beside a
// strip of the grid a few cells wide.
constexpr int LegendLeastHeight = LegendFirstSquareTop +
                                  (static_cast<int>(std::size(LegendRows)) - 1) * LegendRowPitch +
                                  LegendSquareSize + 8;
constexpr QSize FormLeastClientSize{FormClientSize.width() - GridBounds.width + 5 * GridCellSize,
                                    FormClientSize.height() - LegendBounds.height +
                                        LegendLeastHeight};

// A load that takes longer shows that it works: busy cursor, progress bar,
// the button disabled.
constexpr std::chrono::milliseconds BusyAfter{500};
using Clock = std::chrono::steady_clock;

constexpr const char *DialogTitle = "Mapa";
constexpr const char *DialogFilter = "TXT Mapy|*.txt|Všechny soubory|*.*";

// Puts `control` at its stored place, scaled as `form` scales its layout.
void place(const TForm &form, QWidget &control, const Bounds &at)
{
    SetBounds(control, form.Scaled(at.left), form.Scaled(at.top), form.Scaled(at.width),
              form.Scaled(at.height));
}

} // namespace

TfrmMain::TfrmMain()
{
    SetCaption(FormCaption);
    setWindowIcon(AppIcon());
    SetWindowFont({WindowFontFamily, NarrowFontFamily}, DesignTextHeight, DesignPpi);
    // Controls are placed for the scaled reference size, and their anchors
    // then carry them to the window's real client area.
    SetClientSize(Scaled(FormClientSize.width()), Scaled(FormClientSize.height()));
    setMinimumSize(Scaled(FormLeastClientSize.width()), Scaled(FormLeastClientSize.height()));

    createButton();
    createStatusLine();
    createGrid();
    createLegend();
    createDialog();

    PlaceOnScreen(FormPlace, FormClientSize);
    OnFileDrop = [this](const QString &path) { FormFileDrop(path); };
    OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) {
        return FormKeyDown(key, modifiers);
    };
}

void TfrmMain::createButton()
{
    btnNacist = new TButton(this);
    btnNacist->SetCaption(ButtonCaption);
    btnNacist->setToolTip(QString::fromUtf8(Texts::LoadButtonTip));
    place(*this, *btnNacist, ButtonBounds);
    SetAnchors(*btnNacist, akTop | akRight);
    btnNacist->OnClick = [this](QObject *sender) { btnNacistClick(sender); };
}

void TfrmMain::createStatusLine()
{
    sbStatus = new TStatusBar(this);
    // The desktop's status-bar font, not the window's: every property set, so
    // that none is taken over from the window.
    QFont statusFont = QApplication::font(sbStatus);
    statusFont.setFamilies({NarrowFontFamily, statusFont.family()});
    statusFont.setResolveMask(QFont::AllPropertiesResolved);
    sbStatus->setFont(statusFont);
    sbStatus->SetHeight(Scaled(StatusBarHeight));
    sbStatus->setAccessibleName(StatusBarName);
    sbStatus->SetProgressName(ProgressName);
    for (const StatusPanelLayout &panel : StatusPanels) {
        sbStatus->AddPanel(Scaled(panel.width));
        if (panel.text != nullptr)
            sbStatus->SetPanelText(sbStatus->PanelCount() - 1, panel.text);
    }
    ShowRouteCount();
    // The count can be copied: Tab reaches the line after the grid, and
    // panel 1 has its menu.
    sbStatus->SetFocusPanel(1);
    sbStatus->OnPanelToolTip = [this](int index, const QString &standard) {
        return index == 1 ? countToolTip(standard) : standard;
    };
    sbStatus->OnPanelContextMenu = [this](int index, const QPoint &at) {
        if (index == 1)
            showCountMenu(at);
    };
}

void TfrmMain::createGrid()
{
    dgMapa = new TDrawGrid(this);
    place(*this, *dgMapa, GridBounds);
    SetAnchors(*dgMapa, akLeft | akTop | akRight | akBottom);
    dgMapa->SetDefaultColWidth(GridCellSize);
    dgMapa->SetDefaultRowHeight(GridCellSize);
    dgMapa->SetGridLineWidth(0);
    dgMapa->SetColCount(1);
    dgMapa->SetRowCount(1);
    dgMapa->SetCellsEnabled(false);
    dgMapa->setAccessibleName(GridName);
    dgMapa->setAccessibleDescription(GridNoMapDescription);
    dgMapa->OnZoomWheel = [this](int notches, const QPoint &at) { ZoomCells(notches, at); };
    dgMapa->OnDrawCell = [this](QObject *sender, int col, int row, const QRect &rect,
                                TGridDrawState state) {
        dgMapaDrawCell(sender, col, row, rect, state);
    };
    dgMapa->OnCellHint = [this](int col, int row) { return CellHint(col, row); };
    setTabOrder(dgMapa, sbStatus);
}

void TfrmMain::createLegend()
{
    gbLegenda = new TGroupBox(this);
    gbLegenda->SetCaption(LegendCaption);
    place(*this, *gbLegenda, LegendBounds);
    SetAnchors(*gbLegenda, akTop | akRight | akBottom);
    QFont labelFont = font();
    labelFont.setBold(true);
    TLabel **labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6};
    TShape **shapes[] = {&Shape1, &Shape2, &Shape3, &Shape4, &Shape5, &Shape6};
    for (std::size_t row = 0; row < std::size(LegendRows); ++row) {
        const int squareTop = LegendFirstSquareTop + static_cast<int>(row) * LegendRowPitch;
        TLabel *label = *labels[row] = new TLabel(gbLegenda);
        label->setFont(labelFont);
        label->SetCaption(LegendRows[row].caption);
        label->SetPlace(Scaled(LegendLabelLeft), Scaled(squareTop + LegendLabelDrop),
                        Scaled(LegendLabelHeight));
        label->setToolTip(QString::fromUtf8(LegendRows[row].tip));
        TShape *shape = *shapes[row] = new TShape(gbLegenda);
        shape->SetBrushColor(ColourOfCell(LegendRows[row].code));
        shape->setToolTip(QString::fromUtf8(LegendRows[row].tip));
        place(*this, *shape, {LegendSquareLeft, squareTop, LegendSquareSize, LegendSquareSize});
    }
}

void TfrmMain::createDialog()
{
    odMapa = new TOpenDialog(this);
    odMapa->Title = DialogTitle;
    odMapa->Filter = DialogFilter;
    offerRememberedMaps();
}

void TfrmMain::offerRememberedMaps()
{
    odMapa->InitialDir = remembered_.LastFolder();
    // The dialog's history holds folders alone: those of the recent maps.
    QStringList folders;
    for (const QString &map : remembered_.Recent()) {
        const QString folder = QFileInfo(map).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    odMapa->History = folders;
}

void TfrmMain::btnNacistClick(QObject *)
{
    if (!odMapa->Execute()) {
        Application->MessageBox(Texts::NoMapChosen, Texts::ErrorCaption, MB_ICONERROR);
        SetStatus(Texts::Ready);
        return;
    }
    LoadChosenMap();
}

void TfrmMain::LoadChosenMap()
{
    const struct LoadScope {
        TfrmMain &form;
        explicit LoadScope(TfrmMain &f) : form(f) { form.loadStarted_ = Clock::now(); }
        ~LoadScope() { form.showBusy(false); }
    } scope(*this);
    SetStatus(Texts::Reading);
    if (!ParseMap())
        return;
    // The title names the map, as the user reads its name, not its folder.
    loadedFile_ = odMapa->FileName;
    if (remembersMaps_) {
        remembered_.Remember(loadedFile_);
        offerRememberedMaps();
    }
    SetCaption(QString::fromUtf8(FormCaption) + QStringLiteral(" – ") +
               QFileInfo(loadedFile_).fileName());
    // The grid follows the store at once, so that the new map shows whole
    // while the routes are searched; no route of the map before stays named.
    // A stop meanwhile is the search's to take.
    FoundPaths.clear([] { Application->ProcessMessages(); });
    ShowMap();
    SetStatus(Texts::Searching);
    FindPath();
    SetStatus(Texts::Drawing);
    ShowMap();
    SetStatus(Texts::Done);
}

namespace {

// "3 s", "4 min 5 s", "1 h 2 min": whole seconds, a minute's or an hour's
// finer parts left out past them.
QString ElapsedText(Clock::duration elapsed)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const auto part = [](long long value, const char *unit) {
        return QString::number(value) + QString::fromUtf8(unit);
    };
    if (seconds < 60)
        return part(seconds, Texts::Seconds);
    if (seconds < 3600)
        return part(seconds / 60, Texts::Minutes) + ' ' + part(seconds % 60, Texts::Seconds);
    return part(seconds / 3600, Texts::Hours) + ' ' + part(seconds / 60 % 60, Texts::Minutes);
}

} // namespace

void TfrmMain::LoadTurn(const LoadProgress &progress)
{
    if (!Application->MessagesDue())
        return;
    const Clock::duration elapsed = Clock::now() - loadStarted_;
    if (elapsed >= BusyAfter) {
        showBusy(true);
        if (progress.done)
            sbStatus->ShowProgress(static_cast<int>(std::clamp(*progress.done, 0.0, 1.0) * 1000));
        else
            sbStatus->ShowActivity();
        // The time goes on where the bar stands still or cannot tell.
        const QString time = ElapsedText(elapsed);
        QString text = time;
        QStringList shorter;
        if (progress.memory != nullptr) {
            // Beside a long count the memory held stays, the budget goes,
            // then the memory too.
            const QString held = time + ", " + MemoryText(progress.memory->used());
            text = held + QString::fromUtf8(Texts::MemoryOfBudget) +
                   MemoryText(progress.memory->limit());
            shorter = {held, time};
        }
        sbStatus->SetProgressText(text, shorter);
        sbStatus->SetProgressToolTip(progress.escapeStops != nullptr
                                         ? QString::fromUtf8(progress.escapeStops) + '\n' + text
                                         : text);
    }
    Application->ProcessMessagesOrAbort();
}

void TfrmMain::showBusy(bool busy)
{
    if (busy == busyShown_)
        return;
    busyShown_ = busy;
    if (busy) {
        // A second load is kept out anyway; the button says so.
        buttonHadFocus_ = btnNacist->hasFocus();
        setCursor(Qt::BusyCursor);
        btnNacist->setEnabled(false);
        return;
    }
    sbStatus->HideProgress();
    btnNacist->setEnabled(true);
    if (buttonHadFocus_)
        btnNacist->setFocus();
    unsetCursor();
}

bool TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && Application->CommandRunning()) {
        Application->StopCommand();
        return true;
    }
    if (key == Qt::Key_O && modifiers == Qt::ControlModifier) {
        Application->RunCommand([this] { btnNacistClick(btnNacist); });
        return true;
    }
    // F5 and Ctrl+R load the map last loaded again, as a load of its file.
    if ((key == Qt::Key_F5 && modifiers == Qt::NoModifier) ||
        (key == Qt::Key_R && modifiers == Qt::ControlModifier)) {
        if (!loadedFile_.isEmpty()) {
            Application->RunCommand([this] {
                odMapa->FileName = loadedFile_;
                LoadChosenMap();
            });
        }
        return true;
    }
    // The count is what the grid and the status line have to copy.
    if (key == Qt::Key_C && modifiers == Qt::ControlModifier &&
        (dgMapa->hasFocus() || sbStatus->hasFocus())) {
        CopyCount();
        return true;
    }
    if (key == Qt::Key_Q && modifiers == Qt::ControlModifier) {
        close();
        return true;
    }
    return zoomKey(key, modifiers);
}

// Plus is Shift+= on some keyboards and 0 and 9 are shifted on others (the
// Czech one): Shift may come with them; the keypad's keys count the same.
bool TfrmMain::zoomKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::ControlModifier && modifiers != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const bool shifted = modifiers & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomCells(1);
        return true;
    case Qt::Key_Minus:
        if (shifted)
            return false;
        ZoomCells(-1);
        return true;
    case Qt::Key_0:
        ResetZoom();
        return true;
    case Qt::Key_9:
        FitMapToGrid();
        return true;
    default:
        return false;
    }
}

namespace {

// A file's name as a confirmed choice in the dialog gives it: its whole path.
QString ChosenName(const QString &fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

void TfrmMain::LoadAtStart(const QString &fileName)
{
    odMapa->FileName = ChosenName(fileName);
    // Queued, so that the window is up while the map loads.
    QMetaObject::invokeMethod(
        this, [this] { Application->RunCommand([this] { LoadChosenMap(); }); },
        Qt::QueuedConnection);
}

void TfrmMain::FormFileDrop(const QString &path)
{
    odMapa->FileName = ChosenName(path);
    LoadChosenMap();
}

void TfrmMain::SetStatus(const QString &Text)
{
    sbStatus->SetPanelText(0, Text);
}

void UseProgramTexts()
{
    Application->OutOfMemoryText = Texts::OutOfMemory;
    Application->UnknownFailureText = Texts::UnknownFailure;
}

void TfrmMain::ShowRouteCount()
{
    showCount(!FoundPaths.Complete());
}

void TfrmMain::showCount(bool lowerBound)
{
    // A route found is one route, whatever the count has completed.
    RouteCount least = FoundPaths.Count();
    if (lowerBound && least == 0 && FoundPaths.Shortest())
        least = 1;
    QString text = QString::fromUtf8(Texts::RoutesFound) +
                   (lowerBound ? QString::fromUtf8(Texts::AtLeast) : QString()) +
                   QString::fromStdString(least.get_str());
    // An estimate only beside a count that is not exact, never as one.
    const bool estimated = lowerBound && estimate_;
    if (estimated)
        text += QString::fromUtf8(Texts::Estimated) + ApproximateCount(estimate_->value);
    sbStatus->SetPanelText(1, text);
    sbStatus->SetPanelNote(1, estimated ? EstimateNote(*estimate_, exactNeed_) : QString());
    // Only a count that has ended: one under way is no count yet.
    longCount_ =
        lowerBound || !FoundPaths.Complete() || least < 1000000 ? QString() : LongCountText(least);
}

QString TfrmMain::CountToCopy() const
{
    if (FoundPaths.Complete())
        return QString::fromStdString(FoundPaths.Count().get_str());
    return sbStatus->PanelText(1).mid(QString::fromUtf8(Texts::RoutesFound).size());
}

void TfrmMain::CopyCount()
{
    QGuiApplication::clipboard()->setText(CountToCopy());
}

void TfrmMain::showCountMenu(const QPoint &globalPos)
{
    // A popup, not a loop of its own: a count running meanwhile goes on.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromUtf8(Texts::CopyCount), this, [this] { CopyCount(); });
    menu->popup(globalPos);
}

QString TfrmMain::RouteAndMapText() const
{
    if (MapWidth < 1 || MapHeight < 1)
        return QString();
    const std::optional<long long> steps = ShortestRouteSteps();
    const QString route = steps ? QString::fromUtf8(Texts::ShortestRoute)
                                      .arg(QString::number(*steps) + u' ' +
                                           CzechCounted(*steps, "krok", "kroky", "kroků"))
                                : QString::fromUtf8(Texts::NoRoute);
    return route + QStringLiteral(", ") +
           QString::fromUtf8(Texts::MapSize).arg(MapWidth).arg(MapHeight);
}

QString TfrmMain::countToolTip(const QString &standard) const
{
    const QString count = longCount_.isEmpty() ? standard : longCount_;
    const QString route = RouteAndMapText();
    if (count.isEmpty() || route.isEmpty())
        return count + route;
    return count + u'\n' + route;
}

QString TfrmMain::CellHint(int col, int row) const
{
    if (col < 0 || row < 0 || col >= MapWidth || row >= MapHeight)
        return QString();
    // The route found before the store is marked: the kind it will have.
    const char code = routeView_.contains(col, row) ? 'O' : MapCell(col, row);
    const auto legend = std::find_if(std::begin(LegendRows), std::end(LegendRows),
                                     [code](const LegendRowLayout &r) { return r.code == code; });
    const QString kind = legend != std::end(LegendRows)
                             ? QString::fromUtf8(legend->caption).toLower()
                             : QString::fromUtf8(PlainCellKind);
    return QString::fromUtf8(Texts::CellAt).arg(col + 1).arg(row + 1).arg(kind) + u'\n' +
           RouteAndMapText();
}
