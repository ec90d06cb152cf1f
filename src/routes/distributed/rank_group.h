#pragma once

#include "route_number.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The processes of one count started together (by mpirun), as the sweep
// needs them: which one this is, the few sums and checks all take part in
// at once, the one exchange of a layer's frontiers, and the routes summed
// on the first. Every call is collective: each process makes the same
// calls in the same order, or all wait for good.
class RankGroup {
public:
    // MPI started for the life of the value; a program run without mpirun
    // is a group of one.
    RankGroup(int &argc, char **&argv);
    ~RankGroup();
    RankGroup(const RankGroup &) = delete;
    RankGroup &operator=(const RankGroup &) = delete;

    int rank() const { return rank_; }
    int size() const { return size_; }
    // The processes of the group on this machine, this one among them.
    int onThisMachine() const { return local_; }

    std::uint64_t sum(std::uint64_t value) const;
    std::uint64_t max(std::uint64_t value) const;
    std::uint64_t min(std::uint64_t value) const;
    bool all(bool value) const;
    // The first process's value, on every one.
    std::uint64_t fromFirst(std::uint64_t value) const;

    // Words for each process out, theirs for this one in: `out[r]` goes to
    // process r, and `in` gets what every process had for this one, each
    // sender's words whole, in the order of the senders. `out` is emptied
    // as it is sent, so that the two sides are not all held twice.
    void exchange(std::vector<std::vector<std::uint64_t>> &out,
                  std::vector<std::uint64_t> &in) const;

    // The sum of every process's `routes` on the first, 0 on the others.
    RouteCount sumOnFirst(const RouteCount &routes) const;

    // Ends every process of the group, as when one has failed and the
    // others would wait for it for good.
    [[noreturn]] void abort(int code) const;

private:
    int rank_ = 0;
    int size_ = 1;
    int local_ = 1;
};
