#pragma once

#include <string>
#include <vector>

// A map's rows with the name a failing case is reported by.
struct NamedMap {
    std::string name;
    std::vector<std::string> rows;
};
