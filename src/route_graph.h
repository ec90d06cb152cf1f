#pragma once

#include "route.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The routes of a search from one cell as a graph of shared subtrees: the
// routes that go on from a cell depend only on that cell and on the cells
// still free ahead of it, so such a set of continuations is kept once and
// every later path that comes to the same state refers to it. The routes are
// still those of the depth-first walk, in its order; route `i` is decoded on
// demand.
//
// The search builds it as it walks: the frames from the first cell to the
// current one are open, each with the edges it has finished so far (a goal,
// or a closed node of continuations). A frame that is done becomes a node.
// At any moment the graph holds exactly the routes found until then, so a
// search that ends early (out of memory) leaves a valid list behind.
class RouteGraph {
public:
    using NodeRef = std::uint32_t;
    static constexpr NodeRef NoNode = ~NodeRef{0};
    static constexpr unsigned Directions = 8;

    // The cells as the graph names them: each cell's point, and its
    // neighbour in each direction of the search's order (-1: none).
    struct CellTable {
        std::vector<TPoint> points;
        std::vector<std::array<std::int16_t, Directions>> neighbours;
    };

    RouteGraph();
    ~RouteGraph();
    RouteGraph(RouteGraph &&) noexcept;
    RouteGraph &operator=(RouteGraph &&) noexcept;

    // Empties the graph and opens the first frame at `firstCell`.
    void Start(CellTable cells, int firstCell);
    // The top frame's neighbour in `direction` becomes the top frame.
    void OpenChild(unsigned direction);
    // A route ends in the top frame's neighbour in `direction`, a goal.
    void AddGoal(unsigned direction);
    // The routes of the closed node `node` go on from the top frame's
    // neighbour in `direction`.
    void AddShared(unsigned direction, NodeRef node);
    // Both throw std::bad_alloc, changing nothing, when the count of routes
    // would pass what 64 bits hold.
    // The top frame, not the first, is done: it becomes a node (NoNode when
    // it had no routes) and an edge of the frame below. Throws
    // std::bad_alloc, leaving the graph as it was, when the node does not fit.
    NodeRef CloseFrame();
    std::size_t OpenFrames() const { return frames_.size(); }

    std::size_t size() const { return count_; }
    THistorie operator[](std::size_t index) const;
    std::optional<std::size_t> FirstShortest() const { return shortest_; }

    // Empties the graph; the limit stays.
    void clear();

    // Memory: a limit on the bytes held, which the nodes and whatever the
    // search charges to the graph must keep within.
    void SetLimit(std::size_t bytes) { limit_ = bytes; }
    std::size_t BytesHeld() const { return bytesHeld_; }
    // Takes `bytes` more; throws std::bad_alloc, changing nothing, past the limit.
    void Charge(std::size_t bytes);
    void Release(std::size_t bytes) { bytesHeld_ -= bytes; }

private:
    // A frame's finished edges: the goals, the closed nodes in direction order.
    struct Frame {
        int cell = 0;
        unsigned direction = 0; // from the frame below
        unsigned goals = 0;
        unsigned children = 0;
        std::uint64_t routes = 0;  // in the finished edges
        unsigned fewestPoints = 0; // of those routes, from this cell on; 0: none
        std::array<NodeRef, Directions> refs{};
    };

    void countMore(std::uint64_t routes) const;
    // An edge: the neighbour it leads to, and its node (NoNode: a goal).
    struct Edge {
        int cell;
        NodeRef node;
    };

    void addChild(Frame &frame, unsigned direction, NodeRef node, std::uint64_t routes,
                  unsigned fewestPoints);
    template <class RefOf>
    Edge pickEdge(int cell, unsigned goals, unsigned children, RefOf refOf,
                  std::uint64_t &left) const;
    std::uint32_t word(NodeRef at) const;
    std::uint32_t &word(NodeRef at);
    std::uint64_t routesOf(NodeRef node) const;
    unsigned fewestPointsOf(NodeRef node) const;
    std::uint64_t firstShortestIn(NodeRef node) const;
    NodeRef allocate(unsigned words);
    void offer(std::size_t points, std::uint64_t index);
    void noteFewest(Frame &frame, unsigned points);

    CellTable cells_;
    std::vector<Frame> frames_;
    // Node words in blocks that double from a small first one up to a fixed
    // size; a node never spans two blocks.
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    NodeRef nextWord_ = 0;
    std::uint64_t count_ = 0;
    std::optional<std::size_t> shortest_;
    std::size_t fewestPoints_ = 0;
    std::size_t limit_ = static_cast<std::size_t>(-1);
    std::size_t bytesHeld_ = 0;
};
