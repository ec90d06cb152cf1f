#pragma once

#include <QColor>

// The colour in which each cell code is shown, on the grid and in the legend.
struct CellColour {
    char code;
    QRgb colour;
};

inline constexpr CellColour CellColours[] = {
    {'X', 0x000000}, // forbidden: black
    {'.', 0x008000}, // path: green
    {':', 0xFFFF00}, // safe path: yellow
    {'S', 0x00FF00}, // start: lime
    {'C', 0x800080}, // goal: purple
    {'O', 0xFF0000}, // cell of the found route: red
};
inline constexpr QRgb PlainCellColour = 0xFFFFFF; // any other byte: white

inline QColor ColourOfCell(char code)
{
    for (const CellColour &entry : CellColours) {
        if (entry.code == code)
            return QColor(entry.colour);
    }
    return QColor(PlainCellColour);
}
