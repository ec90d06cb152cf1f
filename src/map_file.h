#pragma once

#include <functional>
#include <string>
#include <vector>

// The lines of the map file at `path` (the name's bytes, as the system keeps
// them), read whole before anything of the map store changes. Throws on
// every failure: the file cannot be opened or read, is not a regular file,
// is being written, has more lines than the store holds, or is too large for
// memory. `turn` is called after each stretch read and may throw to end
// the read.
std::vector<std::string> ReadMapLines(const std::string &path,
                                      const std::function<void()> &turn = {});
