#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The lines of a map file, read whole before anything of the map store
// changes. Throws on every failure: the file cannot be opened or read, is not
// a regular file, is being written, has more lines than the store holds, or
// is too large for memory. `between` is called after each stretch read and
// may throw to end the read.
std::vector<std::string> ReadMapLines(const QString &fileName,
                                      const std::function<void()> &between = {});

// Puts the lines in the store's rows 0 … n − 1 and sets the map's sizes; rows
// from n on are emptied. The rows before are given back after the store has
// changed, a stretch at a time with `between` after each, which must not
// throw: the store is new by then, and a huge map before would otherwise go
// at once.
void StoreMapLines(std::vector<std::string> &lines, const std::function<void()> &between = {});
