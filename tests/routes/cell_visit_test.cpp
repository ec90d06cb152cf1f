// The rules of one visit on frontiers written out by hand: what a cell does
// to the pieces its earlier neighbours end, whatever the map around them.
#include "cell_visit.h"
#include "frontier_codes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Frontier = frontier::PackedFrontier<4, 1>;

// A frontier slot by slot: 'd' done, 'f' free, 's' an end of the source's
// piece, 'g' of a goal's, and a letter from 'a' on for each piece between
// two slots, the same at both its ends.
Frontier Parse(const std::string &slots)
{
    using namespace frontier;
    Frontier f = Frontier::allDone(static_cast<int>(slots.size()));
    for (int slot = 0; slot < static_cast<int>(slots.size()); ++slot) {
        const char c = slots[static_cast<std::size_t>(slot)];
        if (c == 'f')
            f.set(slot, Free);
        else if (c == 's')
            f.set(slot, SourceEnd);
        else if (c == 'g')
            f.set(slot, GoalEnd);
        else if (c >= 'a' && c <= 'c') {
            const auto first = slots.find(c);
            if (first != static_cast<std::size_t>(slot))
                f.link(static_cast<int>(first), slot);
        }
    }
    return f;
}

std::string Written(const Frontier &f, int slots)
{
    using namespace frontier;
    std::string out(static_cast<std::size_t>(slots), '?');
    char next = 'a';
    for (int slot = 0; slot < slots; ++slot) {
        const unsigned code = f.get(slot);
        char &c = out[static_cast<std::size_t>(slot)];
        if (c != '?')
            continue; // the partner of one before
        c = code == Done        ? 'd'
            : code == Free      ? 'f'
            : code == SourceEnd ? 's'
            : code == GoalEnd   ? 'g'
                                : next;
        if (code >= FirstPartner)
            out[static_cast<std::size_t>(f.partnerOf(slot, code))] = next++;
    }
    return out;
}

// A visit of the second of two lanes: slots 0 and 1 the lanes (the cell
// just visited before it and the one above it), 2 the up-left cell, 3 the
// visited cell's own, each with the open neighbours it has still to come.
CellVisit VisitOf(SweepCell kind, int beforeLeft, int upLeftLeft, int aboveLeft, int ownLeft)
{
    CellVisit cell;
    cell.kind = kind;
    cell.slots = 4;
    cell.upLeft = 2;
    cell.added = 3;
    cell.oneGoal = true;
    cell.touch(0, beforeLeft);
    cell.touch(2, upLeftLeft);
    cell.touch(1, aboveLeft);
    cell.touch(3, ownLeft);
    return cell;
}

TEST(CellVisit, ACellJoinsTheEndsBesideItAsTheRulesAllow)
{
    struct Case {
        const char *what;
        SweepCell kind;
        int left[4]; // before, up-left, above, own
        const char *from;
        std::vector<std::string> made; // in any order
        int completed;
    };
    const Case cases[] = {
        {"a wall among done cells changes nothing",
         SweepCell::Blocked,
         {0, 0, 0, 0},
         "dddd",
         {"dddd"},
         0},
        {"an open cell may stay free", SweepCell::Open, {0, 0, 0, 2}, "dddd", {"dddf"}, 0},
        {"a free cell with no neighbour left is done",
         SweepCell::Open,
         {0, 0, 0, 1},
         "dddd",
         {"dddd"},
         0},
        {"a wall cannot take an end that has no other way on",
         SweepCell::Blocked,
         {0, 0, 0, 0},
         "dsdd",
         {},
         0},
        {"an end that must go on goes into the cell",
         SweepCell::Open,
         {0, 0, 0, 2},
         "dsdd",
         {"ddds"},
         0},
        {"an end that may wait waits, or goes on",
         SweepCell::Open,
         {0, 0, 1, 2},
         "dsdd",
         {"dsdf", "ddds"},
         0},
        {"the source's piece meets the goal's: a route",
         SweepCell::Open,
         {0, 0, 0, 2},
         "gsdd",
         {},
         1},
        {"the two ends of one piece would close a loop",
         SweepCell::Open,
         {0, 0, 0, 2},
         "aadd",
         {},
         0},
        {"a piece's end goes on into the cell, its other end waits",
         SweepCell::Open,
         {0, 0, 1, 2},
         "aadd",
         {"dada"},
         0},
        {"the source waits for its step or takes it",
         SweepCell::Source,
         {2, 0, 0, 2},
         "fddd",
         {"fdds", "sddd"},
         0},
        {"the goal takes the source's piece: a route",
         SweepCell::Goal,
         {0, 0, 0, 0},
         "dsdd",
         {},
         1},
    };
    for (const Case &c : cases) {
        const CellVisit cell = VisitOf(c.kind, c.left[0], c.left[1], c.left[2], c.left[3]);
        std::vector<std::string> made;
        int completed = 0;
        VisitFrontier(
            cell, Parse(c.from), [&](const Frontier &f) { made.push_back(Written(f, 4)); },
            [&] { ++completed; });
        std::vector<std::string> expected = c.made;
        std::sort(made.begin(), made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected) << c.what;
        EXPECT_EQ(completed, c.completed) << c.what;
    }
}

} // namespace
