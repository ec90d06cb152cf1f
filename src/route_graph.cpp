#include "route_graph.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

// A node in words: the goal directions (bits 0-7), the child directions
// (bits 8-15) and the fewest points of its routes from its cell on (bits
// 16-31); its number of routes in two words; then one word per child, a
// reference to the child's node, in direction order.

namespace {

constexpr unsigned HeaderWords = 3;
constexpr unsigned FirstBlockBits = 8;    // 1 KiB, so that tight budgets still hold some
constexpr unsigned LargestBlockBits = 18; // 1 MiB

std::size_t blockOf(std::uint64_t at)
{
    if (at < (std::uint64_t{1} << LargestBlockBits)) {
        const int width = std::bit_width(at);
        return width <= static_cast<int>(FirstBlockBits)
                   ? 0
                   : static_cast<std::size_t>(width - static_cast<int>(FirstBlockBits));
    }
    return (LargestBlockBits - FirstBlockBits) + static_cast<std::size_t>(at >> LargestBlockBits);
}

std::uint64_t blockStart(std::size_t block)
{
    constexpr std::size_t Doubling = LargestBlockBits - FirstBlockBits; // blocks 1..Doubling+1
    if (block == 0)
        return 0;
    if (block <= Doubling + 1)
        return std::uint64_t{1} << (FirstBlockBits - 1 + block);
    return (std::uint64_t{1} << LargestBlockBits) * (block - Doubling);
}

std::uint64_t blockWords(std::size_t block)
{
    return blockStart(block + 1) - blockStart(block);
}

} // namespace

RouteGraph::RouteGraph() = default;
RouteGraph::~RouteGraph() = default;
RouteGraph::RouteGraph(RouteGraph &&) noexcept = default;
RouteGraph &RouteGraph::operator=(RouteGraph &&) noexcept = default;

void RouteGraph::Start(CellTable cells, int firstCell)
{
    clear();
    cells_ = std::move(cells);
    // A path visits each cell at most once, so the frames never move.
    frames_.reserve(cells_.points.size() + 1);
    frames_.push_back(Frame{.cell = firstCell});
}

void RouteGraph::OpenChild(unsigned direction)
{
    const int cell = cells_.neighbours[static_cast<std::size_t>(frames_.back().cell)][direction];
    frames_.push_back(Frame{.cell = cell, .direction = direction});
}

void RouteGraph::noteFewest(Frame &frame, unsigned points)
{
    if (frame.fewestPoints == 0 || points < frame.fewestPoints)
        frame.fewestPoints = points;
}

void RouteGraph::addChild(Frame &frame, unsigned direction, NodeRef node, std::uint64_t routes,
                          unsigned fewestPoints)
{
    frame.children |= 1u << direction;
    frame.refs[direction] = node;
    frame.routes += routes;
    noteFewest(frame, fewestPoints + 1);
}

void RouteGraph::offer(std::size_t points, std::uint64_t index)
{
    if (!shortest_ || points < fewestPoints_) {
        shortest_ = static_cast<std::size_t>(index);
        fewestPoints_ = points;
    }
}

// Shared subtrees multiply: a small map can have more routes than a 64-bit
// count holds. No list can hold that many; it fails as a list that cannot
// grow any more.
void RouteGraph::countMore(std::uint64_t routes) const
{
    if (routes > std::numeric_limits<std::uint64_t>::max() - count_)
        throw std::bad_alloc();
}

void RouteGraph::AddGoal(unsigned direction)
{
    countMore(1);
    Frame &frame = frames_.back();
    frame.goals |= 1u << direction;
    ++frame.routes;
    noteFewest(frame, 2);
    offer(frames_.size() + 1, count_);
    ++count_;
}

void RouteGraph::AddShared(unsigned direction, NodeRef node)
{
    const std::uint64_t routes = routesOf(node);
    countMore(routes);
    const unsigned fewest = fewestPointsOf(node);
    addChild(frames_.back(), direction, node, routes, fewest);
    const std::size_t points = frames_.size() + fewest;
    if (!shortest_ || points < fewestPoints_)
        offer(points, count_ + firstShortestIn(node));
    count_ += routes;
}

RouteGraph::NodeRef RouteGraph::CloseFrame()
{
    const Frame &frame = frames_.back();
    if (frame.routes == 0) {
        frames_.pop_back();
        return NoNode;
    }
    const NodeRef node =
        allocate(HeaderWords + static_cast<unsigned>(std::popcount(frame.children)));
    word(node) = frame.goals | frame.children << 8 | frame.fewestPoints << 16;
    word(node + 1) = static_cast<std::uint32_t>(frame.routes);
    word(node + 2) = static_cast<std::uint32_t>(frame.routes >> 32);
    NodeRef next = node + HeaderWords;
    for (unsigned bits = frame.children; bits != 0; bits &= bits - 1)
        word(next++) = frame.refs[static_cast<unsigned>(std::countr_zero(bits))];

    const Frame closed = frame;
    frames_.pop_back();
    addChild(frames_.back(), closed.direction, node, closed.routes, closed.fewestPoints);
    return node;
}

std::uint32_t RouteGraph::word(NodeRef at) const
{
    const std::size_t block = blockOf(at);
    return blocks_[block][at - blockStart(block)];
}

std::uint32_t &RouteGraph::word(NodeRef at)
{
    const std::size_t block = blockOf(at);
    return blocks_[block][at - blockStart(block)];
}

std::uint64_t RouteGraph::routesOf(NodeRef node) const
{
    return word(node + 1) | std::uint64_t{word(node + 2)} << 32;
}

unsigned RouteGraph::fewestPointsOf(NodeRef node) const
{
    return word(node) >> 16;
}

// Where in the node's routes the first with its fewest points is.
std::uint64_t RouteGraph::firstShortestIn(NodeRef node) const
{
    std::uint64_t index = 0;
    for (;;) {
        const std::uint32_t header = word(node);
        const unsigned fewest = header >> 16;
        NodeRef child = node + HeaderWords;
        bool descended = false;
        for (unsigned direction = 0; direction < Directions && !descended; ++direction) {
            if ((header >> direction & 1) != 0) {
                if (fewest == 2)
                    return index;
                ++index;
            } else if ((header >> (8 + direction) & 1) != 0) {
                const NodeRef next = word(child++);
                if (fewestPointsOf(next) + 1 == fewest) {
                    node = next;
                    descended = true;
                } else {
                    index += routesOf(next);
                }
            }
        }
    }
}

RouteGraph::NodeRef RouteGraph::allocate(unsigned words)
{
    std::uint64_t at = nextWord_;
    std::size_t block = blockOf(at);
    if (at + words > blockStart(block) + blockWords(block)) {
        ++block;
        at = blockStart(block);
    }
    if (at + words >= NoNode)
        throw std::bad_alloc();
    if (block >= blocks_.size()) {
        // The table of blocks is not counted: a word per MiB of nodes.
        const std::uint64_t size = blockWords(block);
        Charge(size * sizeof(std::uint32_t));
        try {
            blocks_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(size));
        } catch (...) {
            Release(size * sizeof(std::uint32_t));
            throw;
        }
    }
    nextWord_ = static_cast<NodeRef>(at + words);
    return static_cast<NodeRef>(at);
}

void RouteGraph::Charge(std::size_t bytes)
{
    if (bytes > limit_ || bytesHeld_ > limit_ - bytes)
        throw std::bad_alloc();
    bytesHeld_ += bytes;
}

// Which edge of a frame or node, at `cell`, holds route `left` of its routes:
// `left` is counted down past the edges before it. `refOf` gives the node of
// each child direction, asked in direction order.
template <class RefOf>
RouteGraph::Edge RouteGraph::pickEdge(int cell, unsigned goals, unsigned children, RefOf refOf,
                                      std::uint64_t &left) const
{
    for (unsigned direction = 0; direction < Directions; ++direction) {
        const int next = cells_.neighbours[static_cast<std::size_t>(cell)][direction];
        if ((goals >> direction & 1) != 0) {
            if (left == 0)
                return Edge{next, NoNode};
            --left;
        } else if ((children >> direction & 1) != 0) {
            const NodeRef node = refOf(direction);
            const std::uint64_t routes = routesOf(node);
            if (left < routes)
                return Edge{next, node};
            left -= routes;
        }
    }
    return Edge{-1, NoNode};
}

THistorie RouteGraph::operator[](std::size_t index) const
{
    std::uint64_t left = index;
    THistorie route;
    route.reserve(cells_.points.size() + 1);
    auto point = [this](int cell) { return cells_.points[static_cast<std::size_t>(cell)]; };

    for (const Frame &frame : frames_) {
        route.push_back(point(frame.cell));
        Edge edge = pickEdge(
            frame.cell, frame.goals, frame.children,
            [&frame](unsigned direction) { return frame.refs[direction]; }, left);
        // Past this frame's finished edges: the routes of the frame above.
        if (edge.cell < 0)
            continue;
        // Down the closed nodes to the goal.
        for (route.push_back(point(edge.cell)); edge.node != NoNode;
             route.push_back(point(edge.cell))) {
            const std::uint32_t header = word(edge.node);
            NodeRef child = edge.node + HeaderWords;
            edge = pickEdge(
                edge.cell, header & 0xFF, header >> 8 & 0xFF,
                [this, &child](unsigned) { return word(child++); }, left);
        }
        return route;
    }
    return route; // not reached for an index below size()
}

void RouteGraph::clear()
{
    cells_ = CellTable();
    std::vector<Frame>().swap(frames_);
    std::vector<std::unique_ptr<std::uint32_t[]>>().swap(blocks_);
    nextWord_ = 0;
    count_ = 0;
    shortest_.reset();
    fewestPoints_ = 0;
    bytesHeld_ = 0;
}
