#pragma once

// The program's texts, as the user sees them: the stages in panel 0 of the
// status line, the count in panel 1, the progress of a long load, and the
// boxes. The window, the driver and the tests all take them from here.
namespace Texts {

// Panel 0, stage by stage.
inline constexpr char Ready[] = "Připraven";
inline constexpr char Reading[] = "Načítám mapu...";
inline constexpr char Searching[] = "Hledám cestu...";
inline constexpr char Drawing[] = "Kreslím mapu...";
inline constexpr char Done[] = "Hotovo !";

// Panel 1: the prefix, then the count; "alespoň " before a count cut short.
inline constexpr char RoutesFound[] = "Nalezeno cest: ";
inline constexpr char AtLeast[] = "alespoň ";
// After a count cut short, its estimate: ", odhadem ≈ 3,2 × 10⁸³".
inline constexpr char Estimated[] = ", odhadem ≈ ";
// The note on an estimate: its interval and how many repetitions made it.
inline constexpr char EstimateInterval[] =
    "Odhad z %1 opakování, 95% interval spolehlivosti: %2 až %3";
inline constexpr char EstimateNoInterval[] = "Odhad z 1 opakování, interval zatím není znám";
// After the note, what the exact count was guessed to need.
inline constexpr char ExactNeeds[] = "Přesný počet by potřeboval asi %1 paměti";
inline constexpr char ExactNeedsTooMuch[] =
    "Přesný počet by potřeboval víc paměti, než má kterýkoli počítač";

// Beside the progress bar of a long load: the time it has taken and, while
// it searches, the memory its count holds of what it may take, as in
// "3 s, 1,2 GB z 20 GB"; its tooltip tells how to stop it.
inline constexpr char Seconds[] = " s";
inline constexpr char Minutes[] = " min";
inline constexpr char Hours[] = " h";
inline constexpr char MegaBytes[] = " MB";
inline constexpr char GigaBytes[] = " GB";
inline constexpr char MemoryOfBudget[] = " z ";
inline constexpr char EscapeStopsTheCount[] = "Esc zastaví počítání";
inline constexpr char EscapeStopsTheRead[] = "Esc zastaví načítání";

// The button's tooltip: what it does and its keys.
inline constexpr char LoadButtonTip[] = "Načíst mapu ze souboru (Ctrl+O); znovu načíst tutéž (F5)";

// The boxes: the stages' own under ErrorCaption, the failures no stage
// handles under the program's title.
inline constexpr char ErrorCaption[] = "Chyba";
inline constexpr char NoMapChosen[] = "Zvolte mapu !";
inline constexpr char ReadError[] = "Chyba při čtení souboru !";
inline constexpr char NoStart[] = "Mapa nemá začátek !";
inline constexpr char OutOfMemory[] = "Nedostatek paměti !";
inline constexpr char UnknownFailure[] = "Neznámá chyba !";

// Under the box of a file that could not be read or held: the file, then why.
inline constexpr char FileNamed[] = "Soubor: %1";
inline constexpr char FileNotFound[] = "Soubor neexistuje.";
inline constexpr char FileNoPermission[] = "Soubor nemáte právo číst.";
inline constexpr char FileNotRegular[] =
    "Nejde o obyčejný soubor, ale o složku, rouru nebo zařízení.";
inline constexpr char FileBeingWritten[] = "Soubor má otevřený k zápisu jiný program.";
inline constexpr char FileWouldWait[] = "Soubor nemá data hned, čtení by muselo čekat.";
inline constexpr char FileChanged[] = "Soubor se změnil, zatímco se četl.";
inline constexpr char FileTooLarge[] = "Soubor je větší, než kolik paměti smí program zabrat.";
inline constexpr char FileLineTooLarge[] =
    "Řádek souboru se nevejde do paměti, kterou smí program zabrat.";
inline constexpr char FileTooManyLines[] = "Soubor má víc řádků, než mapa pojme (nejvýš %1).";
inline constexpr char FileLineTooLong[] =
    "Řádek souboru je delší, než mapa pojme (nejvýš %1 bajtů).";
inline constexpr char FileSystemError[] = "Systém hlásí: %1";

// Copying the count: panel 1's context menu.
inline constexpr char CopyCount[] = "Kopírovat počet cest";
// Panel 1's tooltip over a long count: "≈ 2,05 × 10²⁸³ (284 číslic)".
inline constexpr char CountDigits[] = "%1 (%2)";
// The shortest route and the map's size, in panel 1's tooltip and the grid's.
inline constexpr char ShortestRoute[] = "Nejkratší cesta: %1";
inline constexpr char NoRoute[] = "Cesta nenalezena";
inline constexpr char MapSize[] = "mapa %1 × %2";
// The grid's tooltip over a cell: its column and row, counted from 1, and kind.
inline constexpr char CellAt[] = "Sloupec %1, řádek %2: %3";

} // namespace Texts
