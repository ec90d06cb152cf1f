#pragma once

#include "platform/button.h"
#include "platform/form.h"
#include "platform/open_dialog.h"
#include "platform/status_bar.h"

#include <array>
#include <cstdint>
#include <string>

// The main window and its one command, "Načíst mapu": pick a map file, read
// it, search every route, mark the shortest and draw the map.
class TfrmMain : public TForm {
public:
    // Builds the window and its controls from the stored layout.
    TfrmMain();

    TButton *btnNacist = nullptr;
    TOpenDialog *odMapa = nullptr;
    TStatusBar *sbStatus = nullptr;

    void btnNacistClick(QObject *Sender);
    void SetStatus(const QString &Text);
    bool ParseMap();
    void FindPath();
    void ShowMap();
};

extern TfrmMain *frmMain;

// Texts that more than one stage shows.
namespace Texts {
inline constexpr char Ready[] = "Připraven";
inline constexpr char ErrorCaption[] = "Chyba";
} // namespace Texts

// The map store: the map read last, one byte per cell, row Y holding line Y
// of the file. Rows from MapHeight on keep what an earlier map left there.
enum : int { MapRowCapacity = 256 };
extern std::array<std::string, MapRowCapacity> MapRows;
extern std::int32_t MapWidth;
extern std::int32_t MapHeight;

// What a cell beyond the end of a short row reads as: a plain walkable cell.
inline constexpr char MissingCell = ' ';

// Cell (x, y) of the map, for 0 <= x < MapWidth and 0 <= y < MapHeight.
inline char MapCell(std::int32_t x, std::int32_t y)
{
    const std::string &row = MapRows[static_cast<std::size_t>(y)];
    const auto column = static_cast<std::size_t>(x);
    return column < row.size() ? row[column] : MissingCell;
}
