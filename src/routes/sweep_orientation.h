#pragma once

// One of the eight ways a sweep can run over the rectangle of the cells on
// some route: its lines are the rectangle's rows or its columns, and the
// lanes of a line and the lines themselves may each be taken either way.
// The sweep's frontier is no mirror image of itself (it keeps the up-left
// neighbour of the cell being visited), so even a map's own mirror image
// is another sweep; the counts agree, the work can differ several times.
struct SweepDirection {
    bool alongColumns = false;  // lines are columns, their lanes run down
    bool lanesReversed = false; // each line from its far end
    bool linesReversed = false; // the last line first

    static constexpr int Count = 8;

    int index() const { return (alongColumns ? 4 : 0) + (linesReversed ? 2 : 0) + lanesReversed; }
    static SweepDirection FromIndex(int index)
    {
        return {(index & 4) != 0, (index & 1) != 0, (index & 2) != 0};
    }
    friend bool operator==(const SweepDirection &, const SweepDirection &) = default;
};
