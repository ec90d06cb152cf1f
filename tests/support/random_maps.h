#pragma once

// Random maps searched by the reference walk, maps with tight spots, and ways
// to compare and show routes: shared by the engine and form tests.

#include "reference_search.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline void PrintTo(const TPoint &p, std::ostream *out)
{
    *out << '(' << p.X << ',' << p.Y << ')';
}

namespace reference_search {

// A map whose width is that of its last row, as a loaded map has.
inline Map Loaded(std::vector<std::string> rows)
{
    Map map;
    map.height = static_cast<std::int32_t>(rows.size());
    map.width = rows.empty() ? 0 : static_cast<std::int32_t>(rows.back().size());
    map.rows = std::move(rows);
    return map;
}

// Small maps, searched from (0, 0), whose routes pass where a search easily
// goes wrong: a second start as the second point, diagonals between walls, a
// third start that ends a route, goals next to goals, routes that meet again,
// a walk from a plain cell next to starts.
inline const std::vector<std::string> TightSpotMaps[] = {
    {"SSX", "XXC"},
    {"SSX.", "XX.C", "..XS", "C.S."},
    {"SXC", "X.X", "C.."},
    {"S.S.", "SS..", "..CC", "C..S"},
    {"S....", ".XXX.", ".X.X.", ".XXX.", "....C"},
    {".S.", "S.C", "..S"},
};

inline std::string Describe(const THistorie &route)
{
    std::ostringstream out;
    for (const TPoint &p : route)
        PrintTo(p, &out);
    return out.str();
}

inline std::string Describe(const Map &map)
{
    std::ostringstream out;
    out << map.width << "x" << map.height << " map:";
    for (std::size_t y = 0; y < map.rows.size(); ++y) {
        out << "\n  \"";
        for (const char c : map.rows[y]) {
            if (c >= 0x20 && c < 0x7f)
                out << c;
            else
                out << "\\x" << std::hex << (static_cast<unsigned>(c) & 0xff) << std::dec;
        }
        out << '"' << (static_cast<std::int32_t>(y) >= map.height ? " (beyond the height)" : "");
    }
    return out.str();
}

// Equal lists of routes, or the first difference (the lists can be long).
inline testing::AssertionResult SameRoutes(const Routes &actual, const Routes &expected)
{
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i] != expected[i])
            return testing::AssertionFailure() << "route " << i << " is " << Describe(actual[i])
                                               << ", expected " << Describe(expected[i]);
    }
    if (actual.size() != expected.size())
        return testing::AssertionFailure()
               << actual.size() << " routes, expected " << expected.size();
    return testing::AssertionSuccess();
}

// A map of 1x1 to 4x4 cells of every kind, with a start, some rows shorter or
// longer than the width and a row of goals beyond the height.
inline Map RandomMap(std::mt19937 &rng)
{
    const auto below = [&rng](std::uint32_t n) { return static_cast<std::int32_t>(rng() % n); };
    const std::string codes = std::string("......::Oxsc#\xff ") + '\0' + "XXXXXSSCCC";
    Map map;
    map.width = 1 + below(4);
    map.height = 1 + below(4);
    map.rows.assign(static_cast<std::size_t>(map.height), std::string());
    for (std::string &row : map.rows) {
        for (std::int32_t x = 0; x < map.width; ++x)
            row += codes[static_cast<std::size_t>(below(static_cast<std::uint32_t>(codes.size())))];
    }
    const auto place = [&](char code) {
        map.rows[static_cast<std::size_t>(below(static_cast<std::uint32_t>(map.height)))]
                [static_cast<std::size_t>(below(static_cast<std::uint32_t>(map.width)))] = code;
    };
    place('C');
    place('S');
    for (std::string &row : map.rows) {
        const std::int32_t kind = below(8);
        if (kind == 0)
            row.resize(static_cast<std::size_t>(below(static_cast<std::uint32_t>(map.width))));
        else if (kind == 1)
            row += "CS";
    }
    map.rows.push_back(std::string(static_cast<std::size_t>(map.width) + 2, 'C'));
    return map;
}

struct Searched {
    Map map;
    TPoint start;
    Routes routes;
};

// The next random map with a start and at most `routeLimit` routes, searched by the reference.
inline Searched NextSearchedMap(std::mt19937 &rng, std::size_t routeLimit)
{
    for (;;) {
        Map map = RandomMap(rng);
        const std::optional<TPoint> start = RefStart(map);
        if (!start)
            continue;
        RefSearch ref(map, 150'000, routeLimit);
        try {
            ref.FindPos(start->X, start->Y, THistorie());
        } catch (const TooMuchWork &) {
            continue;
        }
        return Searched{std::move(map), *start, std::move(ref.routes)};
    }
}

} // namespace reference_search
