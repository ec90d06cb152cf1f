#pragma once

// A plain recursive walk of the route rules, written as directly as possible,
// to hold the route engine to: shared by the engine tests and the fuzzer.

#include "map_view.h"
#include "point.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reference_search {

using Routes = std::vector<THistorie>;

struct Map {
    std::vector<std::string> rows; // may hold rows beyond `height`, never to be read
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline MapView ViewOf(const Map &map)
{
    return MapView{map.rows.data(), map.width, map.height};
}

inline char RefCell(const Map &map, std::int32_t x, std::int32_t y)
{
    const std::string &row = map.rows[static_cast<std::size_t>(y)];
    return static_cast<std::size_t>(x) < row.size() ? row[static_cast<std::size_t>(x)] : ' ';
}

// Thrown when a map has too many routes to be worth comparing.
struct TooMuchWork {};

struct RefSearch {
    explicit RefSearch(const Map &searched, std::size_t maxCalls = static_cast<std::size_t>(-1),
                       std::size_t maxRoutes = static_cast<std::size_t>(-1))
        : map(searched), callLimit(maxCalls), routeLimit(maxRoutes)
    {
    }

    const Map &map;
    std::size_t callLimit;
    std::size_t routeLimit;
    Routes routes;
    std::size_t calls = 0;

    void FindPos(std::int32_t X, std::int32_t Y, THistorie path)
    {
        if (++calls > callLimit)
            throw TooMuchWork{};
        for (const TPoint &p : path) {
            if (p.X == X && p.Y == Y)
                return;
        }
        THistorie newPath = path;
        newPath.push_back(TPoint{X, Y});
        const char code = RefCell(map, X, Y);
        if (code == 'S' && newPath.size() > 2)
            return;
        if (code == 'C') {
            routes.push_back(newPath);
            if (routes.size() > routeLimit)
                throw TooMuchWork{};
            return;
        }
        static constexpr std::int32_t dx[] = {1, 0, -1, 0, 1, -1, -1, 1};
        static constexpr std::int32_t dy[] = {0, 1, 0, -1, 1, -1, 1, -1};
        for (int i = 0; i < 8; ++i) {
            const std::int32_t nx = X + dx[i];
            const std::int32_t ny = Y + dy[i];
            if (nx >= 0 && ny >= 0 && nx < map.width && ny < map.height &&
                RefCell(map, nx, ny) != 'X')
                FindPos(nx, ny, newPath);
        }
    }
};

inline std::optional<TPoint> RefStart(const Map &map)
{
    for (std::int32_t x = 0; x < map.width; ++x) {
        for (std::int32_t y = 0; y < map.height; ++y) {
            if (RefCell(map, x, y) == 'S')
                return TPoint{x, y};
        }
    }
    return std::nullopt;
}

inline std::optional<std::size_t> RefChoice(const Routes &routes)
{
    std::optional<std::size_t> chosen;
    std::size_t fewest = static_cast<std::size_t>(-1);
    for (std::size_t i = 0; i < routes.size(); ++i) {
        if (routes[i].size() < fewest) {
            fewest = routes[i].size();
            chosen = i;
        }
    }
    return chosen;
}

// The rows after the chosen route is marked with 'O'; a short row grows with plain cells.
inline std::vector<std::string> RefMarked(const Map &map, const Routes &routes,
                                          std::optional<std::size_t> chosen)
{
    std::vector<std::string> rows = map.rows;
    if (chosen) {
        for (const TPoint &p : routes[*chosen]) {
            std::string &row = rows[static_cast<std::size_t>(p.Y)];
            if (static_cast<std::size_t>(p.X) >= row.size())
                row.resize(static_cast<std::size_t>(p.X) + 1, ' ');
            row[static_cast<std::size_t>(p.X)] = 'O';
        }
    }
    return rows;
}

} // namespace reference_search
