// Memo and OLE values: the three ways a value is stored, the writer's header
// builders, damaged headers and chains, and every long value of the real
// fixtures read back as mdbtools reads it.
#include "jet/tables/long_value.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "jet/codec/text_codec.h"
#include "jet/tables/value_codec.h"
#include "tests/jet/raw_fixture_table.h"

namespace {

using jet::LongValueStorage;
using jet::RowId;
using Bytes = std::vector<uint8_t>;

// LVAL rows kept in memory, fetched the way the engine's fetcher does.
class FakeLvalPages {
  public:
    // Storing a second row under the same reference replaces the first, since rows are keyed by
    // the reference's 32-bit form.
    void put(RowId ref, Bytes row) { rows_[ref.toU32()] = std::move(row); }

    // The lambda captures this, so the FakeLvalPages must outlive every fetcher it hands out. Each
    // call is counted, misses included, and a miss returns the corruption message that the
    // "missing row" damage cases look for.
    jet::LongValueRowFetcher fetcher() {
        return [this](RowId ref) -> jet::Result<std::span<const uint8_t>> {
            ++fetches_;
            const auto found = rows_.find(ref.toU32());
            if (found == rows_.end()) return jet::Status::corruption("no LVAL row there");
            return std::span<const uint8_t>(found->second);
        };
    }
    // DamagedLongValues reads this to require fewer than 100 fetches, so a reader that follows a
    // looping chain without noticing fails there rather than hanging.
    int fetches() const { return fetches_; }

  private:
    std::map<uint32_t, Bytes> rows_;
    int fetches_ = 0;
};

// Byte i is seed + 7*i, wrapping mod 256; with seed 1 it starts 1, 8, 15, 22. Because 7 is odd,
// the sequence repeats only every 256 bytes, so a chunk that is misplaced or shifted shows up as a
// mismatch.
Bytes pattern(std::size_t size, uint8_t seed = 1) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
    return data;
}

// Builds the 12-byte header by hand: the word little-endian in bytes 0 to 3, the reference's
// 32-bit form little-endian in bytes 4 to 7, and zeros after. This lets damaged headers be written
// that the make* builders would refuse.
Bytes header(uint32_t word, RowId ref) {
    Bytes h(12, 0);
    for (int i = 0; i < 4; ++i) {
        h[static_cast<std::size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
        h[static_cast<std::size_t>(4 + i)] = static_cast<uint8_t>(ref.toU32() >> (8 * i));
    }
    return h;
}

// Takes a by value, so the caller's vector is left unchanged.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes a value the way the writer will: inline when small, one LVAL row
// when it fits a page, else a chain of full chunks. Returns the field.
Bytes storeValue(FakeLvalPages& pages, const Bytes& data, jet::JetVersion version,
                 uint32_t firstPage = 100) {
    // Values no longer than kMaxInlineLongValue are stored in the field itself and touch no pages.
    if (data.size() <= jet::kMaxInlineLongValue) return jet::makeInlineLongValue(data).value();
    if (data.size() <= jet::singleRowCapacity(version)) {
        // A single row always sits at row 3 of firstPage.
        const RowId ref{firstPage, 3};
        pages.put(ref, data);
        const auto h = jet::makeSingleRowHeader(data.size(), ref).value();
        return Bytes(h.begin(), h.end());
    }
    // The value is cut into ceil(size / chunk) rows. A value 2.5 chunks long becomes 3 rows, on
    // pages firstPage to firstPage+2, all at row 0, with the last row only half full.
    const std::size_t chunk = jet::chainChunkCapacity(version);
    const std::size_t chunks = (data.size() + chunk - 1) / chunk;
    for (std::size_t i = 0; i < chunks; ++i) {
        const RowId ref{firstPage + static_cast<uint32_t>(i), 0};
        // The last chunk links to a default RowId, which is what ends the chain.
        const RowId next =
            i + 1 < chunks ? RowId{firstPage + static_cast<uint32_t>(i + 1), 0} : RowId{};
        const auto begin = data.begin() + static_cast<std::ptrdiff_t>(i * chunk);
        // min clamps the final chunk to the end of the data.
        const auto end =
            data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), (i + 1) * chunk));
        pages.put(ref, jet::makeChainChunk(next, Bytes(begin, end)));
    }
    const auto h = jet::makeChainHeader(data.size(), RowId{firstPage, 0}).value();
    return Bytes(h.begin(), h.end());
}

TEST(LongValue, WrittenValuesOfEverySizeReadBack) {
    for (const auto version : {jet::JetVersion::Jet3, jet::JetVersion::Jet4}) {
        // Neighbouring sizes such as 64 and 65 sit on either side of a storage threshold, so each
        // way of storing is tried at its edges. The expected row count below takes 64 as the
        // inline limit.
        for (const std::size_t size :
             {0u, 1u, 64u, 65u, 2036u, 2037u, 4080u, 4081u, 8144u, 20000u}) {
            SCOPED_TRACE(std::to_string(size) + " bytes");
            FakeLvalPages pages;
            const Bytes data = pattern(size);
            const Bytes field = storeValue(pages, data, version);
            auto header = jet::parseLongValueHeader(field);
            ASSERT_TRUE(header.isOk()) << header.status().message();
            EXPECT_EQ(header->length, size);

            auto read = jet::readLongValue(field, pages.fetcher());
            ASSERT_TRUE(read.isOk()) << read.status().message();
            EXPECT_EQ(*read, data);

            auto rows = jet::longValueRows(field, pages.fetcher());
            ASSERT_TRUE(rows.isOk()) << rows.status().message();
            // The count is zero for inline values, one for a single row, and otherwise the same
            // ceiling division that storeValue uses for chains.
            const std::size_t expectedRows = size <= 64 ? 0
                                             : size <= jet::singleRowCapacity(version)
                                                 ? 1
                                                 : (size + jet::chainChunkCapacity(version) - 1) /
                                                       jet::chainChunkCapacity(version);
            EXPECT_EQ(rows->size(), expectedRows);
        }
    }
}

TEST(LongValue, HeadersAreLaidOutAsAccessWritesThem) {
    // The reference is written row byte first and then the page little-endian, so page 0x123456
    // row 7 comes out as 07 56 34 12 in every header below.
    const RowId ref{0x123456, 7};
    EXPECT_EQ(jet::makeInlineLongValue(Bytes{'h', 'i'}).value(),
              Bytes({0x02, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 'h', 'i'}));
    // 348 is 0x15C, giving 5C 01 00, and 0x40 in the top byte marks a single row. The chain header
    // for 22970 (0x59BA) has neither flag bit set.
    const auto single = jet::makeSingleRowHeader(348, ref).value();
    EXPECT_EQ(Bytes(single.begin(), single.end()),
              Bytes({0x5C, 0x01, 0, 0x40, 0x07, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
    const auto chain = jet::makeChainHeader(22970, ref).value();
    EXPECT_EQ(Bytes(chain.begin(), chain.end()),
              Bytes({0xBA, 0x59, 0, 0, 0x07, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
    // A chain chunk is its 4-byte link followed directly by its data.
    EXPECT_EQ(jet::makeChainChunk(ref, Bytes{9}), Bytes({0x07, 0x56, 0x34, 0x12, 9}));

    // 1 << 30 would set the same bit as kSingle, so the length cannot be encoded and the builder
    // rejects it.
    auto tooLong = jet::makeChainHeader(std::size_t{1} << 30, ref);
    ASSERT_FALSE(tooLong.isOk());
    EXPECT_EQ(tooLong.status().code(), jet::Status::Code::InvalidArgument);
}

struct Damage {
    const char* what;
    Bytes field;
    std::vector<std::pair<RowId, Bytes>> rows;
    // maxLength is passed as the reader's length limit; message is a substring the corruption
    // message must contain.
    uint32_t maxLength;
    const char* message;
};

// gtest prints a parameter through this, so a failing case is named by its what text.
void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.what;
}

class DamagedLongValues : public testing::TestWithParam<Damage> {};

// Both the reader and the row lister must reject each damaged value, and the fetch bound catches a
// reader that follows a loop without noticing it.
TEST_P(DamagedLongValues, AreCorruptionNamingTheFault) {
    const Damage& d = GetParam();
    FakeLvalPages pages;
    for (const auto& [ref, row] : d.rows) pages.put(ref, row);
    auto read = jet::readLongValue(d.field, pages.fetcher(), d.maxLength);
    ASSERT_FALSE(read.isOk());
    EXPECT_EQ(read.status().code(), jet::Status::Code::Corruption);
    EXPECT_NE(read.status().message().find(d.message), std::string::npos)
        << read.status().message();
    auto rows = jet::longValueRows(d.field, pages.fetcher(), d.maxLength);
    EXPECT_FALSE(rows.isOk());
    EXPECT_LT(pages.fetches(), 100);
}

// Stored as links these are 00 0A 00 00, 02 0B 00 00 and 01 0C 00 00.
const RowId kA{10, 0};
const RowId kB{11, 2};
const RowId kC{12, 1};
// The top two bits of the header word select inline or single row; with neither set the value is a
// chain. kAny lifts the length limit as far as the engine allows.
constexpr uint32_t kInline = 0x80000000u;
constexpr uint32_t kSingle = 0x40000000u;
constexpr uint32_t kAny = jet::kMaxLongValueLength;

// Each chain row is a 4-byte link followed by its data. In "chain loops" A links to B and B back
// to A, so a cycle is found before the 12 declared bytes arrive. When B links to itself, the
// message names page 11 row 2. Declared 6 but given 2 + 1 bytes, the chain ends after 3. Declared
// 2 and given 2 by A, A still links on to B.
INSTANTIATE_TEST_SUITE_P(
    Crafted, DamagedLongValues,
    testing::Values(
        Damage{"field shorter than the header", Bytes(11, 0), {}, kAny, "shorter than the 12-byte"},
        Damage{"both storage bits", header(kInline | kSingle | 3, {}), {}, kAny, "both inline"},
        Damage{"inline length past the field",
               concat(header(kInline | 5, {}), Bytes{1, 2}),
               {},
               kAny,
               "declares 5 bytes inline but holds 2"},
        Damage{"inline longer than allowed",
               concat(header(kInline | 2, {}), Bytes{1, 2}),
               {},
               1,
               "more than the 1 allowed"},
        Damage{"declared length over the limit",
               header(kSingle | 5000, kA),
               {{kA, Bytes(5000)}},
               4096,
               "more than the 4096 allowed"},
        Damage{"single row with no reference",
               header(kSingle | 4, {}),
               {},
               kAny,
               "points to no LVAL row"},
        Damage{"single row shorter than declared",
               header(kSingle | 10, kA),
               {{kA, Bytes(4)}},
               kAny,
               "holds 4 bytes, the value 10"},
        Damage{"single row missing", header(kSingle | 10, kA), {}, kAny, "no LVAL row there"},
        // Links are RowRefs: row byte, then the page number (page 11 row 2 = 02 0b 00 00).
        Damage{"chain loops",
               header(12, kA),
               {{kA, Bytes{0x02, 0x0B, 0, 0, 1, 2}}, {kB, Bytes{0x00, 0x0A, 0, 0, 3, 4}}},
               kAny,
               "loops back to page"},
        Damage{"chain loops back past its start",
               header(100, kA),
               {{kA, Bytes{0x02, 0x0B, 0, 0, 1, 2}}, {kB, Bytes{0x02, 0x0B, 0, 0, 3, 4}}},
               kAny,
               "loops back to page 11 row 2"},
        Damage{"chain holds more than declared",
               header(3, kA),
               {{kA, Bytes{0, 0, 0, 0, 1, 2, 3, 4}}},
               kAny,
               "more than the 3 bytes"},
        Damage{"chain ends early",
               header(6, kA),
               {{kA, Bytes{0x02, 0x0B, 0, 0, 1, 2}}, {kB, Bytes{0, 0, 0, 0, 3}}},
               kAny,
               "ends after 3 of its 6 bytes"},
        Damage{"chain goes on past its length",
               header(2, kA),
               {{kA, Bytes{0x02, 0x0B, 0, 0, 1, 2}}, {kB, Bytes{0, 0, 0, 0}}},
               kAny,
               "goes on past the 2 bytes"},
        Damage{"chain chunk without a link",
               header(2, kA),
               {{kA, Bytes{1, 2}}},
               kAny,
               "only 2 bytes long"},
        Damage{"empty chunk inside a chain",
               header(2, kA),
               {{kA, Bytes{0x02, 0x0B, 0, 0}}, {kB, Bytes{0, 0, 0, 0, 1, 2}}},
               kAny,
               "holds no data"},
        Damage{"chain with no first chunk", header(4, {}), {}, kAny, "points to no LVAL row"},
        Damage{"chain into a missing row", header(4, kC), {}, kAny, "no LVAL row there"}));

// With a length of 0 and no reference, no row is fetched. A chain of length 4 with no reference is
// corruption instead.
TEST(LongValue, EmptyChainWithoutRowsIsAnEmptyValue) {
    FakeLvalPages pages;
    auto read = jet::readLongValue(header(0, {}), pages.fetcher());
    ASSERT_TRUE(read.isOk()) << read.status().message();
    EXPECT_TRUE(read->empty());
}

// --- Real files -------------------------------------------------------------

std::string upperHex(std::span<const uint8_t> bytes) {
    // Upper-case hex, matching how mdb-export -b hex prints binary values, so OLE bytes can be
    // found in its CSV.
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// The wide project table holds memo and OLE values of all three kinds in a
// user table: read through our fetcher, each equals what mdbtools exports.
TEST(LongValue, EveryKindInRealFilesReadsAsMdbtoolsReadsIt) {
    if (!codectest::haveMdbtools()) GTEST_SKIP() << "mdbtools is not installed";
    for (const char* name : {"test2V1997.mdb", "test2V2000.mdb"}) {
        SCOPED_TRACE(name);
        const codectest::RawFixture file(name);
        // The asserts below require exactly one row in this table.
        const uint32_t tdef = file.findTable("MSP_PROJECTS");
        const jet::TableDef def = file.tableDef(tdef);
        const auto rows = file.rows(tdef);
        ASSERT_EQ(rows.size(), 1u);
        auto fields = jet::splitRow(file.version(), def, rows[0].bytes);
        ASSERT_TRUE(fields.isOk());
        // The fixture path is wrapped in single quotes for the shell.
        const std::string csv = codectest::runCommand(
            "mdb-export -b hex '" + testsupport::fixturePath(name).string() + "' MSP_PROJECTS");
        std::set<LongValueStorage> kinds;
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            const jet::Column& column = def.columns[i];
            if (!column.isLongValue() || !(*fields)[i].present) continue;
            SCOPED_TRACE(column.name);
            // Each present long value records how it is stored, so the file can be shown to hold
            // all three kinds.
            kinds.insert(jet::parseLongValueHeader((*fields)[i].bytes).value().storage);
            auto data = jet::readLongValue((*fields)[i].bytes, file.longValueRowFetcher());
            ASSERT_TRUE(data.isOk()) << data.status().message();
            const jet::Value value = jet::decodeLongValue(file.version(), column, *data, 1252);
            const std::string expected = column.type == jet::ColumnType::Memo
                                             ? std::get<std::string>(value)
                                             : upperHex(std::get<jet::Bytes>(value));
            // This searches the whole CSV for the quoted value and does not check which column
            // holds it. Only the first 80 characters are printed on failure.
            EXPECT_NE(csv.find("\"" + expected + "\""), std::string::npos)
                << expected.substr(0, 80);
        }
        EXPECT_EQ(kinds.size(), 3u) << "inline, single row and chain";
    }
}

// Every memo and OLE value in every table of every fixture, system tables
// with their long chains included, reads whole.
TEST(LongValue, EveryValueInTheFixturesReads) {
    // Storage kinds are tallied across all fixtures, and the minimum counts at the end show the
    // walk really met each kind.
    std::map<LongValueStorage, int> kinds;
    for (const char* name : codectest::kAllFixtures) {
        SCOPED_TRACE(name);
        const codectest::RawFixture file(name);
        for (const uint32_t tdef : file.allTableDefPages()) {
            const jet::TableDef def = file.tableDef(tdef);
            for (const auto& row : file.rows(tdef)) {
                auto fields = jet::splitRow(file.version(), def, row.bytes);
                ASSERT_TRUE(fields.isOk());
                for (std::size_t i = 0; i < def.columns.size(); ++i) {
                    if (!def.columns[i].isLongValue() || !(*fields)[i].present) continue;
                    auto header = jet::parseLongValueHeader((*fields)[i].bytes);
                    ASSERT_TRUE(header.isOk()) << header.status().message();
                    ++kinds[header->storage];
                    auto data = jet::readLongValue((*fields)[i].bytes, file.longValueRowFetcher());
                    ASSERT_TRUE(data.isOk())
                        << def.columns[i].name << ": " << data.status().message();
                    // The bytes read must match the length the header declares, which catches a
                    // chain that stops short or runs long.
                    EXPECT_EQ(data->size(), header->length);
                }
            }
        }
    }
    EXPECT_GT(kinds[LongValueStorage::Inline], 10);
    EXPECT_GT(kinds[LongValueStorage::SingleRow], 10);
    EXPECT_GT(kinds[LongValueStorage::Chain], 2);
}

}  // namespace
