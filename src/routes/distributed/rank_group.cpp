/*
 * Wraps MPI's collective calls over MPI_COMM_WORLD, turning most failure codes into exceptions.
 * The constructor starts MPI and stores this process's rank and the group sizes, which the later
 * calls use to size and address their buffers. Data of varying length moves in two steps, sizes
 * first and then words, because a receiver must lay out its buffer before the words arrive. The
 * destructor shuts MPI down, so the object has to outlive every call made through it.
 */
#include "rank_group.h"

#include <gmp.h>
#include <limits>
#include <mpi.h>
#include <stdexcept>

namespace {

void Check(int result, const char *what)
{
    // Return codes get here only because the constructor sets MPI_ERRORS_RETURN; under MPI's
    // default handler a failed call would not come back.
    if (result != MPI_SUCCESS)
        throw std::runtime_error(std::string("MPI failed in ") + what);
}

std::uint64_t Reduced(std::uint64_t value, MPI_Op op)
{
    std::uint64_t result = 0;
    Check(MPI_Allreduce(&value, &result, 1, MPI_UINT64_T, op, MPI_COMM_WORLD), "a reduction");
    return result;
}

// MPI counts and places in ints.
int AsCount(std::size_t words)
{
    // Applied to running offsets and totals as well as single sizes, since a sum of counts that
    // each fit can still exceed an int.
    if (words > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("a layer's share is too large for one exchange: take more ranks");
    return static_cast<int>(words);
}

} // namespace

RankGroup::RankGroup(int &argc, char **&argv)
{
    Check(MPI_Init(&argc, &argv), "its start");
    // A failure is ours to report: MPI's default would end the program
    // without a word of which call failed.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    // This communicator serves only to count the processes sharing memory, so it is freed at once;
    // if the split fails, `local_` keeps its 1.
    MPI_Comm machine = MPI_COMM_NULL;
    if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank_, MPI_INFO_NULL, &machine) ==
        MPI_SUCCESS) {
        MPI_Comm_size(machine, &local_);
        MPI_Comm_free(&machine);
    }
}

RankGroup::~RankGroup()
{
    MPI_Finalize();
}

std::uint64_t RankGroup::sum(std::uint64_t value) const
{
    return Reduced(value, MPI_SUM);
}

std::uint64_t RankGroup::max(std::uint64_t value) const
{
    return Reduced(value, MPI_MAX);
}

std::uint64_t RankGroup::min(std::uint64_t value) const
{
    return Reduced(value, MPI_MIN);
}

bool RankGroup::all(bool value) const
{
    // One false puts a 0 into the minimum, so every process gets the same answer.
    return min(value ? 1 : 0) == 1;
}

std::uint64_t RankGroup::fromFirst(std::uint64_t value) const
{
    Check(MPI_Bcast(&value, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD), "a broadcast");
    return value;
}

void RankGroup::exchange(std::vector<std::vector<std::uint64_t>> &out,
                         std::vector<std::uint64_t> &in) const
{
    const auto ranks = static_cast<std::size_t>(size_);
    out.resize(ranks);
    // First how much each sends each, then the words themselves.
    std::vector<int> sendCounts(ranks), sendPlaces(ranks), receiveCounts(ranks),
        receivePlaces(ranks);
    std::size_t sendWords = 0;
    for (std::size_t r = 0; r < ranks; ++r) {
        sendCounts[r] = AsCount(out[r].size());
        // The offset is the sum of the sizes before r: sizes 2, 0, 3 give places 0, 2, 2 and a
        // total of 5.
        sendPlaces[r] = AsCount(sendWords);
        sendWords += out[r].size();
    }
    // The loop checked only the offsets, which leave out the last block; this checks the full
    // total.
    AsCount(sendWords);
    Check(MPI_Alltoall(sendCounts.data(), 1, MPI_INT, receiveCounts.data(), 1, MPI_INT,
                       MPI_COMM_WORLD),
          "the exchange of sizes");
    std::size_t receiveWords = 0;
    for (std::size_t r = 0; r < ranks; ++r) {
        receivePlaces[r] = AsCount(receiveWords);
        receiveWords += static_cast<std::size_t>(receiveCounts[r]);
    }
    AsCount(receiveWords);
    std::vector<std::uint64_t> sent;
    sent.reserve(sendWords);
    for (std::vector<std::uint64_t> &words : out) {
        sent.insert(sent.end(), words.begin(), words.end());
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<std::uint64_t>().swap(words);
    }
    in.assign(receiveWords, 0);
    Check(MPI_Alltoallv(sent.data(), sendCounts.data(), sendPlaces.data(), MPI_UINT64_T, in.data(),
                        receiveCounts.data(), receivePlaces.data(), MPI_UINT64_T, MPI_COMM_WORLD),
          "the exchange of frontiers");
}

RouteCount RankGroup::sumOnFirst(const RouteCount &routes) const
{
    static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t));
    // A count as its words, lowest first.
    std::size_t wordCount = 0;
    // Rounded up to whole words plus one spare: 65 bits reserve 3, the export fills 2, and the
    // resize trims to that. Zero exports no words.
    std::vector<std::uint64_t> words((mpz_sizeinbase(routes.get_mpz_t(), 2) + 63) / 64 + 1, 0);
    mpz_export(words.data(), &wordCount, -1, sizeof(std::uint64_t), 0, 0, routes.get_mpz_t());
    words.resize(wordCount);
    const int mine = AsCount(wordCount);
    // Empty except on the first process, so elsewhere both loops below are skipped and the total
    // stays 0.
    std::vector<int> counts(rank_ == 0 ? static_cast<std::size_t>(size_) : 0);
    Check(MPI_Gather(&mine, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD),
          "the gathering of the routes' sizes");
    std::vector<int> places(counts.size());
    std::size_t all = 0;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        places[r] = AsCount(all);
        all += static_cast<std::size_t>(counts[r]);
    }
    std::vector<std::uint64_t> gathered(all);
    Check(MPI_Gatherv(words.data(), mine, MPI_UINT64_T, gathered.data(), counts.data(),
                      places.data(), MPI_UINT64_T, 0, MPI_COMM_WORLD),
          "the gathering of the routes");
    RouteCount total = 0;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        RouteCount one;
        mpz_import(one.get_mpz_t(), static_cast<std::size_t>(counts[r]), -1, sizeof(std::uint64_t),
                   0, 0, gathered.data() + places[r]);
        total += one;
    }
    return total;
}

void RankGroup::abort(int code) const
{
    MPI_Abort(MPI_COMM_WORLD, code);
    std::abort();
}
