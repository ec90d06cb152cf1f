#include "layer_table.h"
#include "spill_folder.h"
#include "support/temp_dir.h"

#include <array>
#include <cstdint>
#include <functional>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {

// A key with a hash good or poor on purpose.
struct Key {
    std::uint64_t value = 0;
    bool poorHash = false;
    std::uint64_t hash() const
    {
        if (poorHash)
            return 0x1234567800000000u; // every key in one part, on one slot
        std::uint64_t h = (value ^ 0x9e3779b97f4a7c15u) * 0xff51afd7ed558ccdu;
        return h ^ (h >> 29);
    }
    friend bool operator==(const Key &a, const Key &b) { return a.value == b.value; }
};

// A key of a wide frontier's size: a probe reads it only where the hash's
// tag matches, and must still tell keys of one hash apart.
struct WideKey : Key {
    std::array<std::uint64_t, 3> more{};
};

using Table = LayerTable<Key>;
using Counts = std::map<std::uint64_t, mpz_class>;

template <class Table> mpz_class CountAt(const Table &table, int part, std::size_t i)
{
    mpz_class count;
    mpz_import(count.get_mpz_t(), static_cast<std::size_t>(table.limbs()), -1,
               sizeof(std::uint64_t), 0, 0, table.entries(part).count(i));
    return count;
}

template <class Table> Counts Read(const Table &table)
{
    Counts counts;
    for (int p = 0; p < table.parts(); ++p) {
        for (std::size_t i = 0; i < table.partSize(p); ++i) {
            const auto key = table.entries(p).key(i);
            const bool fresh = counts.emplace(key.value, CountAt(table, p, i)).second;
            EXPECT_TRUE(fresh) << "key " << key.value << " twice";
        }
    }
    return counts;
}

// The next layer from every key of this one: each key `k` of the layer
// gives the keys `lead(k)`, with the count of `k`. Returns what it should
// hold, computed apart.
template <class Table, class Lead> Counts Step(Table &table, int parts, const Lead &lead)
{
    const Counts before = Read(table);
    Counts expected;
    const typename Table::Tick tick = [] {};
    table.beginNext(parts);
    for (int p = 0; p < table.nextParts(); ++p)
        table.prepare(p, tick);
    typename Table::Inserter in;
    for (int p = 0; p < table.parts(); ++p) {
        for (std::size_t i = 0; i < table.partSize(p); ++i) {
            const auto from = table.entries(p).key(i);
            const std::uint64_t *count = table.entries(p).count(i);
            for (const auto &to : lead(from)) {
                const std::uint64_t hash = to.hash();
                table.add(in,
                          static_cast<int>(
                              Table::partOf(hash, static_cast<std::uint64_t>(table.nextParts()))),
                          to, hash, count, tick);
                expected[to.value] += before.at(from.value);
            }
        }
    }
    table.flush(in, tick);
    const std::size_t size = table.finishNext(tick);
    EXPECT_EQ(size, expected.size());
    return expected;
}

// Every key leads to its doubles and to the next: the counts grow like
// Fibonacci's, past any word, and many keys meet again.
std::vector<Key> DoubleAndNext(const Key &k, std::uint64_t keys, bool poorHash = false)
{
    return {Key{(k.value * 2) % keys, poorHash}, Key{(k.value + 1) % keys, poorHash}};
}

// Every key from 0 to `keys` - 1, each once.
std::vector<Key> KeysBelow(std::uint64_t keys)
{
    std::vector<Key> all;
    for (std::uint64_t v = 0; v < keys; ++v)
        all.push_back(Key{v});
    return all;
}

} // namespace

TEST(LayerTable, KeysThatMeetAddTheirCountsExactlyAsTheCountsWiden)
{
    for (const int parts : {1, 4, 7}) {
        SCOPED_TRACE(testing::Message() << parts << " parts");
        MemoryMeter meter(std::size_t{1} << 30);
        Table table(meter, parts);
        table.startWith(Key{0});
        for (int layer = 0; layer < 160; ++layer) {
            const Counts expected =
                Step(table, parts, [](const Key &k) { return DoubleAndNext(k, 1000); });
            ASSERT_EQ(Read(table), expected) << "layer " << layer;
        }
        // Each layer at most doubles the counts: about 160 bits, three words.
        EXPECT_EQ(table.limbs(), 3);
        EXPECT_GT(meter.peak(), 0u);
    }
}

TEST(LayerTable, KeysOfOneHashStayApart)
{
    MemoryMeter meter(std::size_t{1} << 30);
    Table table(meter, 3);
    table.startWith(Key{0, true});
    for (int layer = 0; layer < 12; ++layer) {
        const Counts expected =
            Step(table, 3, [](const Key &k) { return DoubleAndNext(k, 300, true); });
        ASSERT_EQ(Read(table), expected) << "layer " << layer;
    }
}

// A key new to the next layer goes in only if the admission test lets it,
// and that test is asked of each key once: a key met again adds its count
// without it. Keys turned away leave nothing, however often they come.
TEST(LayerTable, OnlyKeysNewToTheLayerAreAskedToComeIn)
{
    MemoryMeter meter(std::size_t{1} << 30);
    Table table(meter, 2);
    table.startWith(Key{1});
    const Table::Tick tick = [] {};
    std::map<std::uint64_t, int> asked;
    const auto oddOnly = [&asked](const Key &k) {
        ++asked[k.value];
        return k.value % 2 == 1;
    };
    table.beginNext(2);
    for (int p = 0; p < table.nextParts(); ++p)
        table.prepare(p, tick);
    typename Table::Inserter in;
    const std::uint64_t *one = table.entries(0).count(0);
    // Each of the keys 0..9 comes k + 1 times, interleaved.
    for (std::uint64_t round = 0; round < 10; ++round) {
        for (std::uint64_t k = round; k < 10; ++k) {
            const Key key{k};
            const std::uint64_t hash = key.hash();
            table.add(in, static_cast<int>(Table::partOf(hash, 2)), key, hash, one, tick, oddOnly);
        }
    }
    table.flush(in, tick, oddOnly);
    table.finishNext(tick);

    Counts expected;
    for (std::uint64_t k = 1; k < 10; k += 2)
        expected[k] = static_cast<unsigned long>(k + 1);
    EXPECT_EQ(Read(table), expected);
    for (std::uint64_t k = 0; k < 10; ++k)
        EXPECT_EQ(asked[k], k % 2 == 1 ? 1 : static_cast<int>(k + 1)) << "key " << k;
}

TEST(LayerTable, WideKeysMeetAndStayApartAlike)
{
    for (const bool poorHash : {false, true}) {
        SCOPED_TRACE(poorHash ? "one hash" : "good hash");
        MemoryMeter meter(std::size_t{1} << 30);
        LayerTable<WideKey> table(meter, 3);
        table.startWith(WideKey{{0, poorHash}, {7, 7, 7}});
        for (int layer = 0; layer < 160; ++layer) {
            const Counts expected = Step(table, 3, [poorHash](const WideKey &k) {
                std::vector<WideKey> to;
                for (const Key &key : DoubleAndNext(k, 300, poorHash))
                    to.push_back(WideKey{key, k.more});
                return to;
            });
            ASSERT_EQ(Read(table), expected) << "layer " << layer;
        }
        EXPECT_EQ(table.limbs(), 3); // as the counts widen
    }
}

TEST(LayerTable, ALargeLayerGrowsItsTablesAndGivesEverythingBack)
{
    MemoryMeter meter(std::size_t{1} << 30);
    {
        Table table(meter, 2);
        table.startWith(Key{0});
        // One key leads to 200,000, each then to itself and its neighbour.
        Step(table, 2, [](const Key &) { return KeysBelow(200000); });
        EXPECT_EQ(table.size(), 200000u);
        const Counts expected = Step(table, 2, [](const Key &k) {
            return std::vector<Key>{k, Key{k.value + 1}};
        });
        EXPECT_EQ(table.size(), 200001u);
        EXPECT_EQ(Read(table), expected);
        EXPECT_EQ(Read(table).at(100).get_ui(), 2u);
        EXPECT_GT(meter.used(), 200000 * sizeof(Key));
        table.releaseAll([](auto &vector) { vector.releaseGradually([] {}); });
        EXPECT_EQ(meter.used(), 0u);
    }
    EXPECT_EQ(meter.used(), 0u);
}

TEST(LayerTable, ALayerPastTheMetersLimitIsRefused)
{
    MemoryMeter meter(std::size_t{1} << 20);
    Table table(meter, 1);
    table.startWith(Key{0});
    EXPECT_THROW(Step(table, 1, [](const Key &) { return KeysBelow(100000); }), std::bad_alloc);
    EXPECT_LE(meter.used(), std::size_t{1} << 20);
}

// A layer read from disk reads as it did in memory, page by page let go as
// it is read or not, and its memory goes back at once: its files are gone
// from the folder from the start and give their room back when the layer
// is read.
TEST(LayerTable, ALayerOnDiskReadsAsInMemoryAndLeavesNothingBehind)
{
    const TempDir dir;
    SpillFolder folder(dir.Path(), 0);
    MemoryMeter meter(std::size_t{1} << 30);
    Table table(meter, 3);
    table.startWith(Key{0});
    const Table::Tick tick = [] {};
    // A layer of megabytes, each key then leading to itself, its double and
    // its neighbour: keys meet.
    Step(table, 3, [](const Key &) { return KeysBelow(150000); });
    const auto lead = [](const Key &k) {
        return std::vector<Key>{k, Key{(k.value * 2) % 150000}, Key{(k.value + 1) % 150000}};
    };
    Counts expected = Read(table);
    for (int layer = 0; layer < 10; ++layer) {
        const std::size_t inMemory = meter.used();
        table.spillLayer(folder, tick);
        ASSERT_TRUE(table.spilled());
        EXPECT_EQ(folder.used(), table.bytes());
        EXPECT_LE(meter.used() + table.bytes(), inMemory);
        EXPECT_EQ(dir.EntryCount(), 0u);
        if (layer % 4 == 0) {
            ASSERT_EQ(Read(table), expected) << "layer " << layer;
            for (int p = 0; p < table.parts(); ++p)
                table.readThrough(p, table.partSize(p));
            ASSERT_EQ(Read(table), expected) << "layer " << layer << ", read through";
        }
        expected = Step(table, 3, lead);
        EXPECT_EQ(folder.used(), 0u); // the layer read went with its files
    }
    ASSERT_EQ(Read(table), expected);
    table.spillLayer(folder, tick);
    table.releaseAll([](auto &vector) { vector.releaseGradually([] {}); });
    EXPECT_EQ(folder.used(), 0u);
    EXPECT_EQ(meter.used(), 0u);
}

// A disk without room for the layer refuses it, part by part: what went
// there reads from there, the rest from memory, and the folder's share
// stays within its bound. A path that is no folder is refused at once.
TEST(LayerTable, ALayerPastTheDisksShareIsRefusedAndStillReads)
{
    const TempDir dir;
    MemoryMeter meter(std::size_t{1} << 30);
    Table table(meter, 4);
    table.startWith(Key{0});
    Step(table, 4, [](const Key &) { return KeysBelow(40000); });
    const Counts expected = Read(table);
    // Room for the first part and a little more.
    SpillFolder folder(dir.Path(), table.bytes() / 4 * 3 / 2);
    EXPECT_THROW(table.spillLayer(folder, [] {}), SpillFolder::Full);
    EXPECT_GT(folder.used(), 0u);
    EXPECT_LE(folder.used(), folder.budget());
    EXPECT_EQ(Read(table), expected);
    EXPECT_EQ(dir.EntryCount(), 0u);
    table.releaseAll([](auto &vector) { vector.releaseGradually([] {}); });
    EXPECT_EQ(folder.used(), 0u);

    EXPECT_THROW(SpillFolder(dir.PathOf("missing"), 0), std::runtime_error);
    EXPECT_THROW(SpillFolder(dir.Write("plain.txt", "x"), 0), std::runtime_error);
}
