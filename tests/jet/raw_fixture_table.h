// A small, independent view of a real Access file for the codec tests: table
// definitions and raw row bytes, read straight from the pages without the
// engine's catalog, cache or cursor, so the codecs are tested against what
// Access wrote and nothing else. Fixtures are trusted input here; lookups
// that go wrong fail the test instead of guarding every offset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/schema.h"
#include "jet/tables/long_value.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/value_codec.h"
#include "tests/support/fixtures.h"

namespace codectest {

// Every real Access file of the shared fixtures.
inline constexpr const char* kAllFixtures[] = {
    "adox_jet4.mdb",
    "bigIndexTestV2000.mdb",
    "compIndexTestV1997.mdb",
    "compIndexTestV2000.mdb",
    "delColTestV1997.mdb",
    "delColTestV2000.mdb",
    "delTestV1997.mdb",
    "delTestV2000.mdb",
    "delTestV2003.mdb",
    "empty.mdb",
    "empty2003.mdb",
    "emptyJet4.mdb",
    "fixedNumericTestV2000.mdb",
    "fixedTextTestV2000.mdb",
    "indexCursorTestV2000.mdb",
    "indexTestV1997.mdb",
    "indexTestV2000.mdb",
    "overflowTestV1997.mdb",
    "overflowTestV2000.mdb",
    "queryTestV1997.mdb",
    "test2V1997.mdb",
    "test2V2000.mdb",
    "testIndexCodesV1997.mdb",
    "testIndexPropertiesV2000.mdb",
    "testUnicodeCompV2003.mdb",
    "testV1997.mdb",
    "testV2000.mdb",
};

// The output of a shell command (mdbtools, the independent reader).
inline std::string runCommand(const std::string& command) {
    // An empty string is returned both when popen fails and when the command prints nothing.
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    // fread returns 0 at end of output or on error, and either ends the loop. Only the bytes
    // actually read are appended.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

inline bool haveMdbtools() {
    // command -v prints something only when mdb-export is found, so any output means the tool is
    // there.
    return !runCommand("command -v mdb-export").empty();
}

// A row's place and its bytes. bytes points into its RawFixture's buffer and is only valid while
// that fixture lives.
struct RawRow {
    jet::RowId ref;
    std::span<const uint8_t> bytes;
};

// The whole file is loaded into memory once. Pages and rows are views into that buffer, and table
// definitions are copied out of it. ownedMaps_ remembers each definition's owned-pages row, so
// ownedPages and rows need only a tdef page.
class RawFixture {
  public:
    explicit RawFixture(const std::string& name) {
        // The file is opened at its end (ate), so tellg gives its size. A failed open gives -1,
        // which is clamped to 0.
        std::ifstream in(testsupport::fixturePath(name), std::ios::binary | std::ios::ate);
        bytes_.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes_.data()),
                static_cast<std::streamsize>(bytes_.size()));
        // Anything shorter than one 2048-byte page, a missing file included, throws before the
        // header byte below is read.
        if (bytes_.size() < 2048) throw std::runtime_error("cannot read fixture " + name);
        // Byte 0x14 picks the format. A zero there means Jet3 with 2048-byte pages; anything else
        // means Jet4 with 4096-byte pages.
        version_ = bytes_[0x14] == 0 ? jet::JetVersion::Jet3 : jet::JetVersion::Jet4;
        pageSize_ = version_ == jet::JetVersion::Jet3 ? 2048 : 4096;
    }

    jet::JetVersion version() const { return version_; }
    bool isJet3() const { return version_ == jet::JetVersion::Jet3; }
    // Only whole pages are counted; a trailing part page is not.
    std::size_t pageCount() const { return bytes_.size() / pageSize_; }

    std::span<const uint8_t> page(uint32_t number) const {
        // Page n starts at n * pageSize_, and the product is a size_t because pageSize_ is one.
        return std::span<const uint8_t>(bytes_).subspan(number * pageSize_, pageSize_);
    }

    // A row through its page's row-location table (flag bits masked off).
    std::span<const uint8_t> row(jet::RowId ref) const {
        // The row-location table starts at offset 10 (Jet3) or 14 (Jet4), with one 16-bit entry
        // per slot.
        const auto p = page(ref.page);
        const std::size_t table = isJet3() ? 10 : 14;
        const std::size_t start = u16(p, table + 2u * ref.slot) & 0x1FFF;
        // A row ends where the row of the slot before it starts, and slot 0 runs to the page's
        // end. For example, on a Jet4 page with slot 1 at 3000 and slot 0 at 3500, slot 1 holds
        // bytes 3000 to 3499.
        const std::size_t end =
            ref.slot == 0 ? pageSize_ : u16(p, table + 2u * (ref.slot - 1u)) & 0x1FFF;
        return p.subspan(start, end - start);
    }

    uint16_t rowFlags(jet::RowId ref) const {
        const std::size_t table = isJet3() ? 10 : 14;
        // Only the top two bits of the entry are kept. rows() tests 0x4000 among them.
        return u16(page(ref.page), table + 2u * ref.slot) & 0xC000;
    }

    jet::TableDef tableDef(uint32_t tdefPage) const {
        std::vector<uint8_t> def(page(tdefPage).begin(), page(tdefPage).end());
        // A definition longer than one page continues on further pages, linked by the u32 at
        // offset 4. Each continuation adds its bytes after an 8-byte header, and a link of 0 ends
        // the chain.
        for (uint32_t next = u32(def, 4); next != 0;) {
            const auto more = page(next);
            def.insert(def.end(), more.begin() + 8, more.end());
            next = u32(more, 4);
        }
        const bool j3 = isJet3();
        jet::TableDef table;
        table.tdefPage = tdefPage;
        table.maxColumns = u16(def, j3 ? 21 : 41);
        table.varColumnSlots = u16(def, j3 ? 23 : 43);
        const std::size_t columnCount = u16(def, j3 ? 25 : 45);
        const std::size_t realIndexes = u32(def, j3 ? 31 : 51);
        // Column entries follow the header plus one block per real index, 8 bytes each in Jet3 and
        // 12 in Jet4. For example, Jet4 with 2 real indexes puts the first column at 63 + 24 = 87.
        std::size_t at = (j3 ? 43 : 63) + realIndexes * (j3 ? 8 : 12);
        for (std::size_t i = 0; i < columnCount; ++i, at += j3 ? 18 : 25) {
            jet::Column c;
            c.type = static_cast<jet::ColumnType>(def[at]);
            c.number = u16(def, at + (j3 ? 1 : 5));
            c.varIndex = u16(def, at + (j3 ? 3 : 7));
            c.precision = def[at + 11];
            c.scale = def[at + 12];
            c.codePage = j3 ? u16(def, at + 11) : 0;
            c.flags = def[at + (j3 ? 13 : 15)];
            c.extraFlags = j3 ? 0 : def[at + 16];
            c.fixedOffset = u16(def, at + (j3 ? 14 : 21));
            c.length = u16(def, at + (j3 ? 16 : 23));
            table.columns.push_back(c);
        }
        // Names follow all the column entries, in the same order. Jet3 stores a one-byte length
        // and then that many bytes. Jet4 stores a two-byte byte length and then two bytes per
        // character, of which only the first is kept.
        for (auto& c : table.columns) {
            if (j3) {
                const std::size_t length = def[at];
                c.name.assign(def.begin() + static_cast<std::ptrdiff_t>(at + 1),
                              def.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
                at += 1 + length;
            } else {
                const std::size_t length = u16(def, at);
                for (std::size_t k = 0; k < length; k += 2)
                    c.name.push_back(static_cast<char>(def[at + 2 + k]));
                at += 2 + length;
            }
        }
        // Remembers where the owned-pages map row is, for ownedPages. The map is mutable so this
        // const method can fill it.
        ownedMaps_[tdefPage] = jet::RowId::fromU32(u32(def, j3 ? 35 : 55));
        return table;
    }

    // The data pages in the table's owned-pages map, in page order.
    std::vector<uint32_t> ownedPages(uint32_t tdefPage) const {
        // The definition is read first if this table's map row is not yet known.
        if (!ownedMaps_.count(tdefPage)) tableDef(tdefPage);
        const auto map = row(ownedMaps_.at(tdefPage));
        std::vector<uint32_t> pages;
        // A page is kept only if it exists, its first byte is 0x01 and its u32 at offset 4 names
        // this tdef page. A set bit alone never adds a page.
        const auto keep = [&](uint32_t number) {
            if (number < pageCount() && page(number)[0] == 0x01 &&
                u32(page(number), 4) == tdefPage) {
                pages.push_back(number);
            }
        };
        // Map type 0x00 keeps the bitmap inline: a u32 start page, then bit b of the remaining
        // bytes stands for page start + b. For example, start 100 with byte 5 equal to 0x05 gives
        // pages 100 and 102.
        if (map[0] == 0x00) {
            const uint32_t start = u32(map, 1);
            for (std::size_t bit = 0; bit < (map.size() - 5) * 8; ++bit) {
                if ((map[5 + bit / 8] >> (bit % 8)) & 1) keep(start + static_cast<uint32_t>(bit));
            }
        } else {
            // Otherwise the map lists bitmap pages, a u32 each after the type byte. Each bitmap
            // page holds (pageSize − 4) × 8 bits after a 4-byte header, which is 32736 for Jet4,
            // so bit b of entry e stands for page e × perPage + b. A zero entry is skipped.
            const std::size_t perPage = (pageSize_ - 4) * 8;
            for (std::size_t entry = 0; 1 + 4 * entry + 4 <= map.size(); ++entry) {
                const uint32_t bitmapPage = u32(map, 1 + 4 * entry);
                if (bitmapPage == 0) continue;
                const auto bits = page(bitmapPage);
                for (std::size_t bit = 0; bit < perPage; ++bit) {
                    if ((bits[4 + bit / 8] >> (bit % 8)) & 1)
                        keep(static_cast<uint32_t>(entry * perPage + bit));
                }
            }
        }
        return pages;
    }

    // The table's row images as stored: live rows and overflow targets, not
    // deleted rows or overflow pointers.
    std::vector<RawRow> rows(uint32_t tdefPage) const {
        std::vector<RawRow> result;
        for (const uint32_t number : ownedPages(tdefPage)) {
            const auto p = page(number);
            // The row count sits at offset 8 (Jet3) or 12 (Jet4).
            const std::size_t count = u16(p, isJet3() ? 8 : 12);
            for (std::size_t slot = 0; slot < count; ++slot) {
                const jet::RowId ref{number, static_cast<uint8_t>(slot)};
                // Rows with 0x4000 set in their flags are left out.
                if ((rowFlags(ref) & 0x4000) != 0) continue;
                result.push_back({ref, row(ref)});
            }
        }
        return result;
    }

    // Every table the catalog lists (system tables too): name and tdef page.
    std::vector<std::pair<std::string, uint32_t>> tables() const {
        // Page 2 holds the catalog's own definition. Its rows are the entries, split by the
        // engine's row code and decoded with code page 1252.
        const jet::TableDef catalog = tableDef(2);
        const auto* id = catalog.findColumn("Id");
        const auto* name = catalog.findColumn("Name");
        const auto* type = catalog.findColumn("Type");
        std::vector<std::pair<std::string, uint32_t>> result;
        for (const RawRow& raw : rows(2)) {
            auto fields = jet::splitRow(version_, catalog, raw.bytes);
            EXPECT_TRUE(fields.isOk()) << fields.status().message();
            if (!fields) continue;
            const auto value = [&](const jet::Column* column) {
                const auto index = static_cast<std::size_t>(column - catalog.columns.data());
                return jet::decodeField(version_, *column, (*fields)[index], 1252).value();
            };
            const auto objectType = value(type);
            // Only entries whose Type decodes to an int16_t equal to 1 are listed. Any other value
            // or type is skipped.
            if (!std::holds_alternative<int16_t>(objectType) || std::get<int16_t>(objectType) != 1)
                continue;
            // Only the low 24 bits of Id are kept as the tdef page. For example, Id 0x0A000123
            // gives page 0x123.
            const auto tdef = std::get<int32_t>(value(id)) & 0x00FFFFFF;
            result.emplace_back(std::get<std::string>(value(name)), static_cast<uint32_t>(tdef));
        }
        return result;
    }

    // The tdef pages of every table, MSysObjects (page 2) included.
    std::set<uint32_t> allTableDefPages() const {
        // Seeded with 2, so the catalog's page is in the set whether or not tables() lists it.
        std::set<uint32_t> pages = {2};
        for (const auto& table : tables()) pages.insert(table.second);
        return pages;
    }

    uint32_t findTable(const std::string& name) const {
        for (const auto& [tableName, tdef] : tables()) {
            if (tableName == name) return tdef;
        }
        // A missing table fails the test but lets it go on, and 0 is returned to stand for not
        // found.
        ADD_FAILURE() << "no table " << name;
        return 0;
    }

    // A fetcher over the file's LVAL rows, for readLongValue.
    jet::LongValueRowFetcher longValueRowFetcher() const {
        return [this](jet::RowId ref) -> jet::Result<std::span<const uint8_t>> {
            // Page numbers past the file and pages whose first byte is not 0x01 are refused as
            // Corruption before row() reads them.
            if (ref.page >= pageCount() || page(ref.page)[0] != 0x01) {
                return jet::Status::corruption("not an LVAL page");
            }
            return row(ref);
        };
    }

    static uint16_t u16(std::span<const uint8_t> b, std::size_t at) {
        // Little-endian, low byte first. For example, bytes 0x34 0x12 give 0x1234.
        return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
    }
    static uint32_t u32(std::span<const uint8_t> b, std::size_t at) {
        // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more
        // doesn't shift into the sign bit of int.
        return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
               (static_cast<uint32_t>(b[at + 3]) << 24);
    }

  private:
    std::vector<uint8_t> bytes_;
    jet::JetVersion version_;
    std::size_t pageSize_;
    mutable std::map<uint32_t, jet::RowId> ownedMaps_;
};

}  // namespace codectest
