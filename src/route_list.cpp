/*
 * Encodes routes as variable-length records packed into growing byte blocks and decodes them on
 * request. Append works out a record's step codes and exact size, has reserveRecord find room
 * within the budget, then writes the record and updates last_, the shortest route and the count.
 * operator[] starts at the anchor at or before the index and replays records forward, so the
 * writing and reading helpers must agree on the layout to the half-byte. While usesGraph_ is set,
 * reads go to the graph instead.
 */
#include "route_list.h"

#include "neighbour_order.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

namespace {

constexpr std::size_t AnchorEvery = 128;     // routes between two kept whole
constexpr std::size_t FirstBlockBytes = 256; // small, so that tight budgets still hold some
constexpr std::size_t LargestBlockBytes = 1u << 20;

// Direction codes of a step, in the search's order of neighbours; a literal
// point (the first of a route, or a jump) follows its code in 16 half-bytes.
constexpr std::uint8_t Literal = 8;

// The table is indexed by (dx + 1) * 3 + dy + 1, so a step right, (1, 0), sits at 7 and holds code
// 0. Entry 4, a point equal to the one before it, is no neighbour and keeps Literal.
constexpr std::array<std::uint8_t, 9> stepCodes()
{
    std::array<std::uint8_t, 9> codes{};
    codes.fill(Literal);
    for (std::uint8_t code = 0; code < 8; ++code)
        codes[static_cast<std::size_t>((Neighbours[code].dx + 1) * 3 + Neighbours[code].dy + 1)] =
            code;
    return codes;
}
constexpr std::array<std::uint8_t, 9> StepCodeOf = stepCodes();

// The differences are taken in 64 bits so that distant coordinates cannot overflow, and shifted by
// one so that a neighbour gives 0 to 2. As unsigned values, differences below -1 wrap to huge
// numbers, so one comparison per axis rejects jumps in both directions.
std::uint8_t stepCode(TPoint from, TPoint to)
{
    const std::uint64_t dx = static_cast<std::uint64_t>(std::int64_t{to.X} - from.X + 1);
    const std::uint64_t dy = static_cast<std::uint64_t>(std::int64_t{to.Y} - from.Y + 1);
    if (dx > 2 || dy > 2)
        return Literal;
    return StepCodeOf[dx * 3 + dy];
}

std::size_t varintBytes(std::size_t value)
{
    std::size_t bytes = 1;
    for (; value >= 0x80; value >>= 7)
        ++bytes;
    return bytes;
}

// Writes seven bits a byte, lowest first, with the top bit set on all bytes but the last: 300
// becomes 0xAC, 0x02. The length must match varintBytes, by which Append reserves the room.
void putVarint(std::uint8_t *&out, std::size_t value)
{
    if (value < 0x80) {
        *out++ = static_cast<std::uint8_t>(value);
        return;
    }
    for (; value >= 0x80; value >>= 7)
        *out++ = static_cast<std::uint8_t>(value | 0x80);
    *out++ = static_cast<std::uint8_t>(value);
}

// Leaves `in` just past the number, where the next field starts. 0xAC, 0x02 gives 44 + (2 << 7) =
// 300.
std::size_t getVarint(const std::uint8_t *&in)
{
    std::size_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = *in++;
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
}

class NibbleWriter {
public:
    explicit NibbleWriter(std::uint8_t *out) : out_(out) {}
    void put(unsigned nibble)
    {
        // The low half comes first and assigns the whole byte, which clears the high half. Blocks
        // are allocated unset, so OR-ing both halves in would mix in leftover bits.
        if (high_)
            *out_++ |= static_cast<std::uint8_t>(nibble << 4);
        else
            *out_ = static_cast<std::uint8_t>(nibble);
        high_ = !high_;
    }
    void putWord(std::uint32_t word)
    {
        for (int i = 0; i < 8; ++i, word >>= 4)
            put(word & 0xF);
    }

private:
    std::uint8_t *out_;
    bool high_ = false;
};

class NibbleReader {
public:
    explicit NibbleReader(const std::uint8_t *in) : in_(in) {}
    unsigned get()
    {
        const unsigned nibble = high_ ? *in_++ >> 4 : *in_ & 0xF;
        high_ = !high_;
        return nibble;
    }
    std::uint32_t getWord()
    {
        std::uint32_t word = 0;
        for (int i = 0; i < 8; ++i)
            word |= std::uint32_t{get()} << (4 * i);
        return word;
    }
    // After an odd number of half-bytes the last high half is padding, and the next record starts
    // on the following byte.
    const std::uint8_t *end() const { return high_ ? in_ + 1 : in_; }

private:
    const std::uint8_t *in_;
    bool high_ = false;
};

// The new capacity of a full vector that grows, or its capacity.
template <class T> std::size_t grownCapacity(const std::vector<T> &items)
{
    // The tables are grown to this figure explicitly, 8 entries and then 16, 32 and so on, so that
    // reserveRecord can count the growth before it happens.
    return items.size() < items.capacity() ? items.capacity()
                                           : std::max<std::size_t>(8, 2 * items.capacity());
}

} // namespace

THistoryList::THistoryList() = default;
THistoryList::~THistoryList() = default;
THistoryList::THistoryList(THistoryList &&) noexcept = default;
THistoryList &THistoryList::operator=(THistoryList &&) noexcept = default;

void THistoryList::push_back(const THistorie &route)
{
    std::size_t shared = 0;
    const std::size_t most = std::min(route.size(), last_.size());
    while (shared < most && route[shared] == last_[shared])
        ++shared;
    Append(route, shared);
}

void THistoryList::Append(const THistorie &route, std::size_t shared)
{
    // StartGraph has already emptied the records, so while the graph holds no routes the list can
    // simply go back to records.
    if (usesGraph_) {
        if (graph_.size() != 0)
            throw std::logic_error("THistoryList: a list filled as a graph takes no appends");
        usesGraph_ = false;
    }
    const bool anchored = count_ % AnchorEvery == 0;
    // An anchored record shares nothing, so decoding can begin there. For the others this keeps
    // the prefix within both routes, but that the points are equal rests on the caller's count.
    const std::size_t prefix = anchored ? 0 : std::min({shared, last_.size(), route.size()});
    const std::size_t points = route.size();

    // The codes first, to know the record's size; routes found one after
    // another differ in a few points, so this mostly fits on the stack.
    constexpr std::size_t Inline = 64;
    std::uint8_t inlineCodes[Inline];
    std::vector<std::uint8_t> manyCodes;
    std::uint8_t *codes = inlineCodes;
    if (points - prefix > Inline) {
        manyCodes.resize(points - prefix);
        codes = manyCodes.data();
    }
    std::size_t literals = 0;
    for (std::size_t i = prefix; i < points; ++i) {
        // At i == prefix the step leaves from the last shared point, which the decoder has as
        // route.back(). The first point of a route has no predecessor and must be literal.
        const std::uint8_t code = i == 0 ? Literal : stepCode(route[i - 1], route[i]);
        codes[i - prefix] = code;
        literals += code == Literal;
    }
    // A whole route of 4 adjacent points has one literal: 4 + 16 = 20 half-bytes, so 10 bytes and
    // two more for the counts.
    const std::size_t nibbles = points - prefix + 16 * literals;
    const std::size_t bytes =
        varintBytes(prefix) + varintBytes(points - prefix) + (nibbles + 1) / 2;

    if (last_.capacity() < points)
        last_.reserve(2 * points); // may throw before anything has changed
    std::uint8_t *out = reserveRecord(bytes, anchored);
    putVarint(out, prefix);
    putVarint(out, points - prefix);
    NibbleWriter steps(out);
    for (std::size_t i = prefix; i < points; ++i) {
        const std::uint8_t code = codes[i - prefix];
        steps.put(code);
        if (code == Literal) {
            steps.putWord(static_cast<std::uint32_t>(route[i].X));
            steps.putWord(static_cast<std::uint32_t>(route[i].Y));
        }
    }

    // The capacity was secured before the record was reserved, so this cannot reallocate and fail
    // with a record already in the block.
    last_.resize(points);
    std::copy(route.begin() + static_cast<std::ptrdiff_t>(prefix), route.end(),
              last_.begin() + static_cast<std::ptrdiff_t>(prefix));
    // Strictly fewer, so that among routes of equal length the earliest stays the shortest.
    if (!shortest_ || points < fewestPoints_) {
        shortest_ = count_;
        fewestPoints_ = points;
    }
    ++count_;
}

std::uint8_t *THistoryList::reserveRecord(std::size_t bytes, bool anchored)
{
    // The usual case: no table or block grows, so the budget need not be consulted.
    if (!anchored && !blocks_.empty()) {
        Block &block = blocks_.back();
        if (block.size - block.used >= bytes) {
            std::uint8_t *record = block.bytes.get() + block.used;
            block.used += bytes;
            return record;
        }
    }
    const bool newBlock = blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes;
    std::size_t blockBytes = 0;
    std::size_t blockTableGrowth = 0;
    std::size_t anchorTableGrowth = 0;
    if (newBlock) {
        // Blocks double from the size of the last one up to the largest size, but a record bigger
        // than that still gets a block that holds it whole. Records are never split.
        blockBytes = blocks_.empty() ? FirstBlockBytes
                                     : std::min(LargestBlockBytes, 2 * blocks_.back().size);
        blockBytes = std::max(blockBytes, bytes);
        blockTableGrowth = grownCapacity(blocks_) - blocks_.capacity();
    }
    if (anchored)
        anchorTableGrowth = grownCapacity(anchors_) - anchors_.capacity();
    // A table that grows exists twice for a moment.
    const std::size_t needed =
        blockBytes + (blockTableGrowth == 0 ? 0 : grownCapacity(blocks_) * sizeof(Block)) +
        (anchorTableGrowth == 0 ? 0 : grownCapacity(anchors_) * sizeof(Anchor));
    // Checked before anything is changed, so a route over the budget leaves the list as it was.
    if (bytesHeld_ + needed > limit())
        throw std::bad_alloc();

    if (newBlock) {
        blocks_.reserve(grownCapacity(blocks_));
        blocks_.push_back(
            Block{std::make_unique_for_overwrite<std::uint8_t[]>(blockBytes), blockBytes, 0});
        // Only the growth is added, as the old table is gone by now. Going from 8 to 16 entries
        // needs room for 16 in the check above but adds 8 here.
        bytesHeld_ += blockBytes + blockTableGrowth * sizeof(Block);
    }
    Block &block = blocks_.back();
    if (anchored) {
        anchors_.reserve(grownCapacity(anchors_));
        anchors_.push_back(Anchor{static_cast<std::uint32_t>(blocks_.size() - 1),
                                  static_cast<std::uint32_t>(block.used)});
        bytesHeld_ += anchorTableGrowth * sizeof(Anchor);
    }
    std::uint8_t *record = block.bytes.get() + block.used;
    block.used += bytes;
    return record;
}

THistorie THistoryList::operator[](std::size_t index) const
{
    if (usesGraph_)
        return graph_[index];
    // Index 300 starts at route 256, from anchor 2, and decodes 45 records to get there.
    const std::size_t first = index - index % AnchorEvery;
    const Anchor anchor = anchors_[index / AnchorEvery];
    std::size_t block = anchor.block;
    const std::uint8_t *in = blocks_[block].bytes.get() + anchor.offset;
    THistorie route;
    for (std::size_t k = first; k <= index; ++k) {
        // A record that did not fit in a block's rest starts the next block.
        if (in == blocks_[block].bytes.get() + blocks_[block].used)
            in = blocks_[++block].bytes.get();
        const std::size_t prefix = getVarint(in);
        const std::size_t steps = getVarint(in);
        // Cutting the route decoded just before back to the shared points leaves what the new
        // steps continue from. At the anchor the prefix is 0.
        route.resize(prefix);
        route.reserve(prefix + steps);
        NibbleReader codes(in);
        for (std::size_t i = 0; i < steps; ++i) {
            const unsigned code = codes.get();
            if (code == Literal) {
                const auto x = static_cast<std::int32_t>(codes.getWord());
                const auto y = static_cast<std::int32_t>(codes.getWord());
                route.push_back(TPoint{x, y});
            } else {
                const TPoint from = route.back();
                route.push_back(TPoint{from.X + Neighbours[code].dx, from.Y + Neighbours[code].dy});
            }
        }
        in = codes.end();
    }
    return route;
}

RouteGraph &THistoryList::StartGraph()
{
    // clear() lifts the budget, so it is saved and put back before the graph's limit is set from
    // it.
    const std::size_t budget = budget_;
    clear();
    budget_ = budget;
    graph_.SetLimit(limit());
    usesGraph_ = true;
    return graph_;
}

void THistoryList::clear()
{
    graph_.clear();
    graph_.SetLimit(budgetCap_);
    usesGraph_ = false;
    // Swapping with an empty vector frees the storage, which the vector's own clear() would keep;
    // bytesHeld_ may go to 0 only because of that.
    std::vector<Block>().swap(blocks_);
    std::vector<Anchor>().swap(anchors_);
    THistorie().swap(last_);
    count_ = 0;
    shortest_.reset();
    fewestPoints_ = 0;
    bytesHeld_ = 0;
    budget_ = static_cast<std::size_t>(-1);
}
