#pragma once

#include "route.h"
#include "route_graph.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The routes of a search in the order found, append only. Routes are kept
// compact: each one as the number of points it shares with the route before
// it and the steps after those, a direction code of half a byte per step, so
// that the long common prefixes of routes found depth first cost nothing.
// Every so many routes one is kept whole, so that any route can be decoded
// from the nearest such one.
//
// A search may instead fill the list as a graph of shared routes (see
// RouteGraph); the list then answers from that graph.
//
// The list keeps within a memory budget: a route that would not fit throws
// std::bad_alloc and the list keeps what it had.
class THistoryList {
public:
    THistoryList();
    ~THistoryList();
    THistoryList(THistoryList &&) noexcept;
    THistoryList &operator=(THistoryList &&) noexcept;

    std::size_t size() const { return usesGraph_ ? graph_.size() : count_; }
    bool empty() const { return size() == 0; }
    // The route at `index`, decoded: an independent copy.
    THistorie operator[](std::size_t index) const;

    // Appends a copy of `route`. Not to a list filled as a graph.
    void push_back(const THistorie &route);
    // The same, told that the first `shared` points of `route` are those of
    // the last route appended (fewer is fine, never more).
    void Append(const THistorie &route, std::size_t shared);

    // Empties the list and hands it to a search that fills it as a graph,
    // within the list's budget.
    RouteGraph &StartGraph();

    // The first of the routes with the fewest points, kept as routes come.
    std::optional<std::size_t> FirstShortest() const
    {
        return usesGraph_ ? graph_.FirstShortest() : shortest_;
    }

    // Empties the list, gives its memory back and lifts the budget (the cap
    // stays).
    void clear();

    // The bytes the routes may take from now on; a search sets it at its start.
    void SetBudget(std::size_t bytes)
    {
        budget_ = bytes;
        graph_.SetLimit(limit());
    }
    // An upper bound on every budget, for tests that need memory to run out.
    void SetBudgetCap(std::size_t bytes)
    {
        budgetCap_ = bytes;
        graph_.SetLimit(limit());
    }
    std::size_t BudgetCap() const { return budgetCap_; }
    std::size_t BytesHeld() const { return bytesHeld_ + graph_.BytesHeld(); }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    // Where a route that is kept whole starts.
    struct Anchor {
        std::uint32_t block;
        std::uint32_t offset;
    };

    std::size_t limit() const { return budget_ < budgetCap_ ? budget_ : budgetCap_; }
    std::uint8_t *reserveRecord(std::size_t bytes, bool anchored);

    RouteGraph graph_;
    bool usesGraph_ = false;
    std::vector<Block> blocks_;
    std::vector<Anchor> anchors_;
    THistorie last_; // the route appended last, which the next one is coded against
    std::size_t count_ = 0;
    std::optional<std::size_t> shortest_;
    std::size_t fewestPoints_ = 0;
    std::size_t budget_ = static_cast<std::size_t>(-1);
    std::size_t budgetCap_ = static_cast<std::size_t>(-1);
    std::size_t bytesHeld_ = 0;
};
