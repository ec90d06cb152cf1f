#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

// Cells joined into parts, as a parent for each node, a root for each part:
// the one union-find of the engine, over whatever holds the parents (a fixed
// array for a line's few cells, a metered vector for a sweep's two lines).
// Finds halve their paths as they go; the caller chooses which root stays
// on a join, as it keeps facts of its own at the roots.
template <class Parents> class DisjointSets {
public:
    using Node = std::remove_cvref_t<decltype(std::declval<Parents &>()[0])>;

    template <class... Args>
    explicit DisjointSets(Args &&...args) : parent_(std::forward<Args>(args)...)
    {
    }

    Node find(Node n)
    {
        while (parent_[n] != n) {
            parent_[n] = parent_[parent_[n]];
            n = parent_[n];
        }
        return n;
    }
    // `n` alone in a part of its own.
    void single(Node n) { parent_[n] = n; }
    // Nodes 0 .. count each alone.
    void singles(std::size_t count)
    {
        for (std::size_t n = 0; n < count; ++n)
            single(static_cast<Node>(n));
    }
    // `n` (a root, or a node whose part is being rebuilt) into the part of `root`.
    void attach(Node n, Node root) { parent_[n] = root; }
    // The parts of `a` and `b` as one, under `b`'s root.
    void join(Node a, Node b) { attach(find(a), find(b)); }

    Parents &parents() { return parent_; }

private:
    Parents parent_;
};
