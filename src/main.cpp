#include "main.h"

#include "platform/application.h"

TfrmMain *frmMain = nullptr;
THistoryList FoundPaths;

std::array<std::string, MapRowCapacity> MapRows;
std::int32_t MapWidth = 0;
std::int32_t MapHeight = 0;

namespace {

// The stored layout of the main window, at 96 pixels per inch.
struct Bounds {
    int left, top, width, height;
};
struct StatusPanelLayout {
    int width;
    const char *text;
};

constexpr const char *FormCaption = "Cestomer";
constexpr Bounds FormBounds{216, 146, 593, 687}; // place of the window, size of its client area
constexpr const char *ButtonCaption = "Načíst mapu";
constexpr Bounds ButtonBounds{435, 8, 153, 33};
constexpr int StatusBarHeight = 19;
constexpr StatusPanelLayout StatusPanels[] = {
    {100, Texts::Ready},
    {50, "Nalezeno cest: 0"},
};
constexpr const char *DialogTitle = "Mapa";
constexpr const char *DialogFilter = "TXT Mapy|*.txt|Všechny soubory|*.*";

} // namespace

TfrmMain::TfrmMain()
{
    SetCaption(FormCaption);
    SetClientSize(FormBounds.width, FormBounds.height);
    move(FormBounds.left, FormBounds.top);

    btnNacist = new TButton(this);
    btnNacist->SetCaption(ButtonCaption);
    btnNacist->SetBounds(ButtonBounds.left, ButtonBounds.top, ButtonBounds.width,
                         ButtonBounds.height);
    btnNacist->OnClick = [this](QObject *sender) { btnNacistClick(sender); };

    odMapa = new TOpenDialog(this);
    odMapa->Title = DialogTitle;
    odMapa->Filter = DialogFilter;

    sbStatus = new TStatusBar(this);
    sbStatus->SetHeight(StatusBarHeight);
    for (const StatusPanelLayout &panel : StatusPanels) {
        sbStatus->AddPanel(panel.width);
        sbStatus->SetPanelText(sbStatus->PanelCount() - 1, panel.text);
    }
}

void TfrmMain::btnNacistClick(QObject *)
{
    if (!odMapa->Execute()) {
        Application->MessageBox("Zvolte mapu !", Texts::ErrorCaption, MB_ICONERROR);
        SetStatus(Texts::Ready);
        return;
    }
    SetStatus("Načítám mapu...");
    if (!ParseMap())
        return;
    SetStatus("Hledám cestu...");
    FindPath();
    SetStatus("Kreslím mapu...");
    ShowMap();
    SetStatus("Hotovo !");
}

void TfrmMain::SetStatus(const QString &Text)
{
    sbStatus->SetPanelText(0, Text);
}
