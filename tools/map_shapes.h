#pragma once

// Maps of known shape for tests and checks.

#include <cstdint>
#include <string>
#include <vector>

// A map with exactly one route, through every corridor row in turn: corridors
// on the even rows, joined diagonally through one gap per wall row,
// alternately at the right and the left edge. 'S' at (0, 0), 'C' at (1, H-1);
// `height` must be odd.
inline std::vector<std::string> SerpentineRows(std::int32_t width, std::int32_t height)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < height; ++y) {
        std::string row(static_cast<std::size_t>(width), 'X');
        if (y % 2 == 0) {
            for (std::int32_t x = 1; x < width - 1; ++x)
                row[static_cast<std::size_t>(x)] = '.';
        } else {
            row[static_cast<std::size_t>(y % 4 == 1 ? width - 1 : 0)] = '.';
        }
        rows.push_back(std::move(row));
    }
    rows[0][0] = 'S';
    rows[static_cast<std::size_t>(height - 1)][1] = 'C';
    return rows;
}

// A corridor along row 1 from 'S' to 'C' that splits round `bubbles` walls,
// one way above and one below each: 2^bubbles routes of about `length` points.
inline std::string BubbleCorridor(int bubbles, int length)
{
    const auto size = static_cast<std::size_t>(length);
    std::string rows[3] = {std::string(size, 'X'), std::string(size, '.'), std::string(size, 'X')};
    rows[1].front() = 'S';
    rows[1].back() = 'C';
    for (int i = 0; i < bubbles; ++i) {
        const auto at = static_cast<std::size_t>(2 + i * (length - 4) / bubbles);
        rows[0][at] = rows[2][at] = '.';
        rows[1][at] = 'X';
    }
    return rows[0] + '\n' + rows[1] + '\n' + rows[2] + '\n';
}

// Open blocks of 3 x 3 cells in a row, each joined to the next by one cell of
// the middle row: 'S' at (0, 1), 'C' after the last joint. A block is left only
// through its joint, so the routes multiply block by block while the states a
// search meets only add up.
inline std::vector<std::string> ChainOfBlocksRows(int blocks)
{
    std::vector<std::string> rows(3);
    for (int block = 0; block < blocks; ++block) {
        rows[0] += "...X";
        rows[1] += "....";
        rows[2] += "...X";
    }
    rows[0] += 'X';
    rows[1] += 'C';
    rows[2] += 'X';
    rows[1][0] = 'S';
    return rows;
}

// A small xorshift generator: the same numbers from the same seed with every
// compiler and library, which std's distributions do not promise.
class ShapeRandom {
public:
    // The seed is mixed first, so that small seeds do not start with small
    // numbers; a zero state would stay zero for ever.
    explicit ShapeRandom(std::uint32_t seed) : state_(Mixed(seed))
    {
        if (state_ == 0)
            state_ = 0x9e3779b9u;
    }

    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // One of 0 … count − 1; the slight bias of a modulo does not matter here.
    std::uint32_t Below(std::uint32_t count) { return Next() % count; }

private:
    static std::uint32_t Mixed(std::uint32_t x)
    {
        x ^= x >> 16;
        x *= 0x85ebca6bu;
        x ^= x >> 13;
        x *= 0xc2b2ae35u;
        x ^= x >> 16;
        return x;
    }

    std::uint32_t state_;
};

// The rows as a map file holds them: each one and its line end.
inline std::string MapFileText(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += row + '\n';
    return text;
}

// A map of `columns` × `rows` cells, all '.', with 'S' top left and 'C'
// bottom right.
inline std::vector<std::string> OpenRows(int columns, int rows)
{
    std::vector<std::string> map(static_cast<std::size_t>(rows),
                                 std::string(static_cast<std::size_t>(columns), '.'));
    map.front().front() = 'S';
    map.back().back() = 'C';
    return map;
}

// A perfect maze on a `side` × `side` map (`side` odd, at least 3): rooms at
// the odd coordinates, walls between them, passages carved by a depth-first
// search from the top-left room that goes on to a random unvisited neighbour
// and backs up at dead ends, so every two rooms are joined one way only. 'S'
// in the top-left room, 'C' in the bottom-right one. Diagonal steps can only
// cut the corner round a room, so the maze's routes are that one way with its
// corners cut or not.
inline std::vector<std::string> PerfectMazeRows(int side, std::uint32_t seed)
{
    const int rooms = (side - 1) / 2;
    std::vector<std::string> map(static_cast<std::size_t>(side),
                                 std::string(static_cast<std::size_t>(side), 'X'));
    auto open = [&](int x, int y) -> char & {
        return map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    std::vector<char> visited(static_cast<std::size_t>(rooms) * static_cast<std::size_t>(rooms), 0);
    auto seen = [&](int room) -> char & { return visited[static_cast<std::size_t>(room)]; };
    ShapeRandom random(seed);
    // The rooms of the current way from the first room, as row * rooms + column.
    std::vector<int> way{0};
    seen(0) = 1;
    open(1, 1) = '.';
    while (!way.empty()) {
        const int room = way.back();
        const int column = room % rooms;
        const int row = room / rooms;
        int next[4];
        int choices = 0;
        if (column > 0 && !seen(room - 1))
            next[choices++] = room - 1;
        if (column + 1 < rooms && !seen(room + 1))
            next[choices++] = room + 1;
        if (row > 0 && !seen(room - rooms))
            next[choices++] = room - rooms;
        if (row + 1 < rooms && !seen(room + rooms))
            next[choices++] = room + rooms;
        if (choices == 0) {
            way.pop_back();
            continue;
        }
        const int chosen = next[random.Below(static_cast<std::uint32_t>(choices))];
        const int x = 2 * column + 1;
        const int y = 2 * row + 1;
        const int nx = 2 * (chosen % rooms) + 1;
        const int ny = 2 * (chosen / rooms) + 1;
        open((x + nx) / 2, (y + ny) / 2) = '.';
        open(nx, ny) = '.';
        seen(chosen) = 1;
        way.push_back(chosen);
    }
    open(1, 1) = 'S';
    open(side - 2, side - 2) = 'C';
    return map;
}

// A corridor from 'S' to 'C' along row 5 of a map of 7 rows × `length`
// columns (`length` at least 7), and above it, behind a wall row, an open
// room of 5 columns × 4 rows whose only way in is one cell of that wall below
// the room's middle. A route that enters the room would have to leave it
// through that cell again, so no route does; a search that does not see that
// walks every path in the room. Every other cell is 'X'.
inline std::vector<std::string> DeadEndCorridorRows(int length)
{
    const auto width = static_cast<std::size_t>(length);
    std::vector<std::string> map(7, std::string(width, 'X'));
    const std::size_t left = width / 2 - 2;
    for (std::size_t y = 0; y < 4; ++y)
        map[y].replace(left, 5, 5, '.');
    map[4][left + 2] = '.';
    map[5].assign(width, '.');
    map[5].front() = 'S';
    map[5].back() = 'C';
    return map;
}

// Row 0 open from 'S' at its left end to 'C' at its right end, and below it
// corridors one cell wide that run down to the right ('.' where
// (x − y) mod 3 = 0, 'X' elsewhere). A corridor's first cell, on row 1, is
// joined to row 0 and can be a route's detour; the rest of it is a dead end,
// so the map has the routes of its first two rows alone.
inline std::vector<std::string> DiagonalDeadEndRows(int width, int height)
{
    std::vector<std::string> map;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += y == 0 || ((x - y) % 3 + 3) % 3 == 0 ? '.' : 'X';
        map.push_back(std::move(row));
    }
    map.front().front() = 'S';
    map.front().back() = 'C';
    return map;
}

// `width` × `height` cells, each a wall 'X' with a chance of `wallPercent` in
// a hundred, else '.'; 'S' top left and 'C' bottom right are never walls. The
// same seed gives the same map; whether it has a route at all is chance.
inline std::vector<std::string> RandomWalledRows(int width, int height, int wallPercent,
                                                 std::uint32_t seed)
{
    ShapeRandom random(seed);
    std::vector<std::string> map;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += random.Below(100) < static_cast<std::uint32_t>(wallPercent) ? 'X' : '.';
        map.push_back(std::move(row));
    }
    map.front().front() = 'S';
    map.back().back() = 'C';
    return map;
}
