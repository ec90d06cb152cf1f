#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The file of a modular count's finished passes, so that a count stopped
// (a job's time up, a machine shut down) goes on from its last finished
// pass: each pass's residues are added as one line as it ends, and a pass
// found there for the same map, direction and primes is taken from it.
// A line cut short by a stop while it was written is dropped; any other
// line that is no pass fails the file, for it may be someone else's.
class FinishedPasses {
public:
    // What a pass is of: a digest of the map's rows, the direction and its
    // primes.
    struct Key {
        std::uint64_t map = 0;
        bool fromGoal = false;
        std::vector<std::uint64_t> primes;
        bool operator==(const Key &) const = default;
    };
    struct Pass {
        Key key;
        std::vector<std::uint64_t> residues; // one a prime
        std::optional<double> bound;         // kept by a first pass
    };

    // Reads the passes of `path`, made where it is missing; throws
    // std::runtime_error where it cannot be read or written, or holds a
    // line that is no pass.
    explicit FinishedPasses(std::string path);

    // A pass of `key`, with a bound where `bounded` asks for one.
    std::optional<Pass> find(const Key &key, bool bounded) const;
    // Adds `pass` to the file, on disk before it returns; throws
    // std::runtime_error where it cannot.
    void add(const Pass &pass);

    // A digest of a map's rows: the same rows, the same digest.
    static std::uint64_t DigestOf(const std::vector<std::string> &rows);

private:
    std::string path_;
    std::vector<Pass> passes_;
};
