#pragma once

#include "search_budget.h"
#include "sweep_grid.h"

#include <cstdint>
#include <vector>

// A guess at the states a sweep would make, all its layers together, in
// about the time of a pass over its cells: for choosing the direction of a
// sweep, which can change its work several times over.
//
// After each visited cell it counts the ways its frontier could be taken
// that the cells behind allow: a frontier cell with an open neighbour still
// to come may be free, the end of a piece if a step behind reached it, or
// passed through if two did. The ends of a piece are joined through the
// cells behind, so the frontier falls into the parts those cells connect,
// and the ends in each part pair up without crossing, besides one that
// leads to the source and one to a goal where the part holds those: always
// the source's, and the goal's where it is the only one. A wall among cells
// already done in every frontier is no layer of the sweep's.
class SweepWorkEstimator {
public:
    // For sweeps of up to `lanes` lanes.
    explicit SweepWorkEstimator(std::int32_t lanes);

    // The guess for `grid`, as log2 of the states; +infinity once it passes
    // `giveUpAbove` (a log2 too), where it stops. With `work`, also how the
    // states are guessed to spread over the cells, for the sweep's progress;
    // no guess where it gave up.
    double estimate(const SweepGrid &grid, SearchBudget &budget, double giveUpAbove,
                    WorkGuess *work = nullptr) const;

    // The ways, as log2, in which the frontier cells of one part can be
    // taken: `mayEnd` cells that may be free or an end, `mayPass` that may
    // also be passed through; `source` and `goal` 0 where the part holds no
    // end of the source's or a goal's piece, 1 where it may hold one, 2
    // where it must.
    double partWays(int mayEnd, int mayPass, int source, int goal) const;

private:
    std::size_t index(int mayEnd, int mayPass, int sourceAndGoal) const;

    int largest_; // cells of a part in the table
    std::vector<double> log2Ways_;
};
