/*
 * Lays out Jet 3 and Jet 4 data-page rows: a column count, the fixed area, variable data, an
 * offset table for that data and a null mask at the very end. splitRow reads a row image into
 * per-column RawFields, taking the column count, offset table and mask from the row itself and
 * checking every offset, so a damaged row gives a corruption status. buildRow goes the other way,
 * from fields to an image that splitRow reads back. It refuses fields that do not fit the
 * definition or the page. The private helpers read and write the offset table, which Jet 4 keeps
 * as 16-bit words and Jet 3 as low bytes plus a jump table.
 */
#include "jet/row_layout.h"

#include <algorithm>
#include <string>

#include "jet/byte_order.h"

namespace jet {

namespace {

// The largest row an empty data page holds: page size less the page header
// and one row-location entry.
constexpr std::size_t kMaxRowJet3 = 2048 - 10 - 2;
constexpr std::size_t kMaxRowJet4 = 4096 - 14 - 2;
// Jet 3 offsets are single bytes, so the row is cut into 256-byte spans, and a jump byte marks
// each boundary the offsets cross.
constexpr std::size_t kJet3JumpSpan = 256;

struct Geometry {
    std::size_t base;  // where the fixed area starts: after the column count
    // The largest row buildRow will make; splitRow uses only base.
    std::size_t maxRow;
};

Geometry geometryOf(JetVersion version) {
    return version == JetVersion::Jet3 ? Geometry{1, kMaxRowJet3} : Geometry{2, kMaxRowJet4};
}

std::size_t fixedSize(const Column& column) {
    // A Boolean is carried by its null-mask bit alone and takes no bytes in the fixed area,
    // whatever its length says.
    return column.type == ColumnType::Boolean ? 0 : column.length;
}

bool storesVariableData(const Column& column) {
    return !column.isFixed() && column.type != ColumnType::Boolean;
}

bool hasVariableArea(const TableDef& def) {
    // A table with declared variable slots gets the offset table even when none of its columns
    // uses it.
    return def.varColumnSlots > 0 ||
           std::any_of(def.columns.begin(), def.columns.end(), storesVariableData);
}

std::size_t maskBytes(std::size_t columnCount) {
    // One bit per column, rounded up: 9 columns take 2 bytes.
    return (columnCount + 7) / 8;
}

bool maskBit(std::span<const uint8_t> mask, uint16_t number) {
    // Bit n lies in byte n/8 at position n%8, low bit first: column 10 is bit 2 of byte 1.
    return ((mask[number / 8u] >> (number % 8u)) & 1u) != 0;
}

void appendU16(std::vector<uint8_t>& out, std::size_t value) {
    // Little-endian; only the low 16 bits are kept.
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

Status corrupt(const std::string& what) {
    return Status::corruption("damaged row: " + what);
}

// Offsets of var slots 0..k-1 plus the end of the variable data (entry k),
// all checked to lie in order between the fixed area's start and the table.
struct VarTable {
    std::size_t slotCount = 0;
    std::vector<std::size_t> offsets;
};

Status checkVarOffsets(const VarTable& table, std::size_t base, std::size_t tableStart) {
    // Entry 0 is where variable data begins, so it can't lie inside the column count; each later
    // entry must not fall before the one before it, which keeps every slot's length from going
    // negative.
    if (table.offsets.front() < base) {
        return corrupt("variable data starts at byte " + std::to_string(table.offsets.front()) +
                       ", inside the column count");
    }
    for (std::size_t j = 0; j + 1 < table.offsets.size(); ++j) {
        if (table.offsets[j] > table.offsets[j + 1]) {
            return corrupt("variable column " + std::to_string(j) + " ends before it starts");
        }
    }
    if (table.offsets.back() > tableStart) {
        return corrupt("variable data runs to byte " + std::to_string(table.offsets.back()) +
                       ", into the offset table at byte " + std::to_string(tableStart));
    }
    return Status::ok();
}

// Jet 4: u16 eod, u16 offsets of slot k-1..0, u16 k, then the null mask.
Result<VarTable> readJet4VarTable(std::span<const uint8_t> row, std::size_t maskStart) {
    constexpr std::size_t kBase = 2;
    // Needs room for the 2-byte slot count after the 2-byte column count.
    if (maskStart < kBase + 2) return corrupt("no room for the variable-column count");
    VarTable table;
    table.slotCount = loadU16(row, maskStart - 2);
    const std::size_t tableBytes = 2 * (table.slotCount + 1);
    // tableBytes covers the k slot offsets plus the eod entry, all between the column count and
    // the slot count. Example: k = 2 and the mask at byte 20 put the count at 18, slot 0 at 16,
    // slot 1 at 14 and the eod at 12.
    if (maskStart - 2 - kBase < tableBytes) {
        return corrupt("its " + std::to_string(table.slotCount) +
                       " variable-column offsets do not fit in " + std::to_string(row.size()) +
                       " bytes");
    }
    // Start of the offset table, which variable data must not run into.
    const std::size_t eodPos = maskStart - 2 - tableBytes;
    table.offsets.resize(table.slotCount + 1);
    for (std::size_t j = 0; j <= table.slotCount; ++j) {
        // Entry j sits 2j bytes below slot 0's offset, so entry k, the eod, is read at eodPos.
        table.offsets[j] = loadU16(row, maskStart - 4 - 2 * j);
    }
    JET_TRY(checkVarOffsets(table, kBase, eodPos));
    return table;
}

// Jet 3 keeps only the low byte of each offset. The jump table J_1..J_m
// (J_1 next to the slot count) names, for each 256-byte boundary, the first
// entry at or past it; m = (row length - 1) / 256. When the row is long only
// because of its own tail, the boundaries past the eod byte are not reached
// and their jump bytes are dummies (0xFF).
Result<VarTable> readJet3VarTable(std::span<const uint8_t> row, std::size_t maskStart) {
    constexpr std::size_t kBase = 1;
    if (maskStart < kBase + 1) return corrupt("no room for the variable-column count");
    VarTable table;
    table.slotCount = row[maskStart - 1];
    // The whole row's length, its own tail included, sets how many jump bytes there are: a
    // 600-byte row has (600 - 1) / 256 = 2.
    const std::size_t jumpCount = (row.size() - 1) / kJet3JumpSpan;
    // The count byte, the jump bytes, k slot offsets and the eod byte, all below the mask.
    const std::size_t tailBytes = 1 + jumpCount + table.slotCount + 1;
    if (maskStart - kBase < tailBytes) {
        return corrupt("its " + std::to_string(table.slotCount) +
                       " variable-column offsets do not fit in " + std::to_string(row.size()) +
                       " bytes");
    }
    // Offset bytes lie below the jump bytes, slot 0 highest and the eod lowest.
    const std::size_t slot0Pos = maskStart - 2 - jumpCount;
    const std::size_t eodPos = slot0Pos - table.slotCount;
    // Only boundaries at or below the eod byte's position are read; jump bytes past them are
    // skipped, whatever they hold.
    const std::size_t realJumps = std::min(jumpCount, eodPos / kJet3JumpSpan);
    std::vector<std::size_t> jumps(realJumps);
    for (std::size_t i = 0; i < realJumps; ++i) {
        jumps[i] = row[maskStart - 2 - i];
        // Later boundaries must name entries no earlier than those before them.
        if (i > 0 && jumps[i] < jumps[i - 1]) return corrupt("its jump table is out of order");
    }
    table.offsets.resize(table.slotCount + 1);
    for (std::size_t entry = 0; entry <= table.slotCount; ++entry) {
        // An entry at or past a boundary's jump gains 256 for it: with jumps {2, 5}, entry 3 with
        // low byte 0x10 has crossed one boundary and lies at 0x110.
        const auto crossed = static_cast<std::size_t>(
            std::count_if(jumps.begin(), jumps.end(), [&](std::size_t j) { return j <= entry; }));
        table.offsets[entry] = row[slot0Pos - entry] + kJet3JumpSpan * crossed;
    }
    JET_TRY(checkVarOffsets(table, kBase, eodPos));
    return table;
}

std::string columnLabel(const Column& column) {
    return "column \"" + column.name + "\"";
}

// The least m with m == (length + m - 1) / 256, length being the row without jumps.
std::size_t jet3JumpCount(std::size_t lengthWithoutJumps) {
    std::size_t jumps = 0;
    // Jump bytes lengthen the row and may call for more, so m is raised until it holds: 300 bytes
    // without jumps give m = 1, since (300 + 1 - 1) / 256 = 1. This is the count readJet3VarTable
    // derives from the finished row's length.
    while ((lengthWithoutJumps + jumps - 1) / kJet3JumpSpan != jumps) {
        jumps = (lengthWithoutJumps + jumps - 1) / kJet3JumpSpan;
    }
    return jumps;
}

void appendJet3VarTable(std::vector<uint8_t>& row, const std::vector<std::size_t>& offsets,
                        std::size_t jumpCount) {
    const std::size_t slotCount = offsets.size() - 1;
    // Low bytes from the eod entry down to slot 0, so slot 0 lands beside the jump bytes, where
    // the reader takes it.
    for (std::size_t entry = offsets.size(); entry-- > 0;) {
        row.push_back(static_cast<uint8_t>(offsets[entry] & 0xFF));
    }
    // Highest boundary first, so J_1 ends beside the slot count; each jump names the first entry
    // at or past its boundary, and a boundary no offset reaches gets the dummy 0xFF.
    for (std::size_t boundary = jumpCount; boundary >= 1; --boundary) {
        const auto reached = std::find_if(offsets.begin(), offsets.end(), [&](std::size_t off) {
            return off >= boundary * kJet3JumpSpan;
        });
        row.push_back(reached == offsets.end() ? uint8_t{0xFF}
                                               : static_cast<uint8_t>(reached - offsets.begin()));
    }
    row.push_back(static_cast<uint8_t>(slotCount));
}

}  // namespace

Result<std::vector<RawField>> splitRow(JetVersion version, const TableDef& def,
                                       std::span<const uint8_t> row) {
    const Geometry geometry = geometryOf(version);
    if (row.size() < geometry.base) return corrupt("it is shorter than its column count");
    // The count sizes the mask, so it is taken from the row, not from def.
    const std::size_t columnCount =
        version == JetVersion::Jet3 ? row[0] : std::size_t{loadU16(row, 0)};
    const std::size_t maskSize = maskBytes(columnCount);
    if (row.size() < geometry.base + maskSize) {
        return corrupt("its null mask for " + std::to_string(columnCount) +
                       " columns does not fit in " + std::to_string(row.size()) + " bytes");
    }
    // The null mask is the row's last bytes.
    const std::size_t maskStart = row.size() - maskSize;
    const auto mask = row.subspan(maskStart);

    VarTable vars;
    std::size_t fixedLimit = maskStart;
    // Without a variable area the fixed area runs to the mask; with one it ends where variable
    // data starts.
    if (hasVariableArea(def)) {
        auto table = version == JetVersion::Jet3 ? readJet3VarTable(row, maskStart)
                                                 : readJet4VarTable(row, maskStart);
        if (!table) return table.status();
        vars = std::move(table).value();
        fixedLimit = vars.offsets.front();
    }

    std::vector<RawField> fields(def.columns.size());
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& column = def.columns[i];
        RawField& field = fields[i];
        // Columns added after the row was written are NULL in it.
        if (column.number >= columnCount || !maskBit(mask, column.number)) continue;
        // A Boolean has no bytes: a set mask bit alone makes it present.
        if (column.type == ColumnType::Boolean) {
            field.present = true;
            continue;
        }
        if (column.isFixed()) {
            const std::size_t start = geometry.base + column.fixedOffset;
            const std::size_t end = start + fixedSize(column);
            // Bounded by where variable data begins, so a fixed field never overlaps it.
            if (end > fixedLimit) {
                return corrupt(columnLabel(column) + " at bytes " + std::to_string(start) + "-" +
                               std::to_string(end) + " runs past the fixed area, which ends at " +
                               std::to_string(fixedLimit));
            }
            field.present = true;
            // Fields are views into row, which must outlive them.
            field.bytes = row.subspan(start, end - start);
        } else if (column.varIndex < vars.slotCount) {
            const std::size_t start = vars.offsets[column.varIndex];
            field.present = true;
            field.bytes = row.subspan(start, vars.offsets[column.varIndex + 1u] - start);
        }
    }
    return fields;
}

Result<std::vector<uint8_t>> buildRow(JetVersion version, const TableDef& def,
                                      std::span<const RawField> fields) {
    if (fields.size() != def.columns.size()) {
        return Status::invalidArgument("table \"" + def.name + "\" has " +
                                       std::to_string(def.columns.size()) + " columns, the row " +
                                       std::to_string(fields.size()));
    }
    const Geometry geometry = geometryOf(version);
    const bool variableArea = hasVariableArea(def);
    // The count covers maxColumns and every column number in def, so the mask reaches the highest
    // number.
    std::size_t columnCount = def.maxColumns;
    // The declared slot count, raised to cover every varIndex in use.
    std::size_t slotCount = variableArea ? def.varColumnSlots : 0;
    std::size_t fixedEnd = 0;
    for (const Column& column : def.columns) {
        columnCount = std::max<std::size_t>(columnCount, column.number + 1u);
        if (storesVariableData(column)) {
            slotCount = std::max<std::size_t>(slotCount, column.varIndex + 1u);
        } else if (column.isFixed()) {
            fixedEnd = std::max(fixedEnd, column.fixedOffset + fixedSize(column));
        }
    }
    // Jet 3 stores both counts in single bytes.
    if (version == JetVersion::Jet3 && (columnCount > 0xFF || slotCount > 0xFF)) {
        return Status::invalidArgument("table \"" + def.name +
                                       "\" has more columns than a Jet 3 row can hold");
    }

    // The fixed area starts zeroed, so absent fixed columns leave zeros.
    std::vector<uint8_t> row(geometry.base + fixedEnd, 0);
    if (version == JetVersion::Jet3) {
        row[0] = static_cast<uint8_t>(columnCount);
    } else {
        row[0] = static_cast<uint8_t>(columnCount & 0xFF);
        row[1] = static_cast<uint8_t>(columnCount >> 8);
    }
    std::vector<uint8_t> mask(maskBytes(columnCount), 0);
    // A slot no present field fills stays an empty span and gets zero length: its offset equals
    // the next one.
    std::vector<std::span<const uint8_t>> slots(slotCount);
    std::vector<bool> slotTaken(slotCount, false);

    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& column = def.columns[i];
        const RawField& field = fields[i];
        if (!field.present) continue;
        mask[column.number / 8u] =
            static_cast<uint8_t>(mask[column.number / 8u] | (1u << (column.number % 8u)));
        if (column.type == ColumnType::Boolean) continue;
        if (column.isFixed()) {
            if (field.bytes.size() != fixedSize(column)) {
                return Status::invalidArgument(columnLabel(column) + " takes " +
                                               std::to_string(fixedSize(column)) + " bytes, not " +
                                               std::to_string(field.bytes.size()));
            }
            std::copy(
                field.bytes.begin(), field.bytes.end(),
                row.begin() + static_cast<std::ptrdiff_t>(geometry.base + column.fixedOffset));
        } else {
            // A slot holds one field only.
            if (slotTaken[column.varIndex]) {
                return Status::invalidArgument("table \"" + def.name +
                                               "\": " + columnLabel(column) +
                                               " shares its variable slot with another column");
            }
            slotTaken[column.varIndex] = true;
            slots[column.varIndex] = field.bytes;
        }
    }

    std::vector<std::size_t> offsets;
    offsets.reserve(slotCount + 1);
    std::size_t varBytes = 0;
    for (const auto& slot : slots) varBytes += slot.size();
    // Where variable data ends: the fixed area plus every slot's bytes.
    const std::size_t eod = row.size() + varBytes;
    std::size_t length = eod + mask.size();
    std::size_t jumpCount = 0;
    if (variableArea) {
        if (version == JetVersion::Jet3) {
            // k+1 offset bytes and the count byte, then the jumps, whose number depends on the
            // length they join.
            length += slotCount + 2;
            jumpCount = jet3JumpCount(length);
            length += jumpCount;
        } else {
            // k+1 two-byte offsets and the two-byte count. Example: a fixed area to byte 10, 20
            // variable bytes, 5 columns and 2 slots give 10 + 20 + 1 + 8 = 39.
            length += 2 * slotCount + 4;
        }
    }
    // The limit counts the whole row, offset table and mask included.
    if (length > geometry.maxRow) {
        return Status::invalidArgument("the row for table \"" + def.name + "\" would take " +
                                       std::to_string(length) + " bytes, more than the " +
                                       std::to_string(geometry.maxRow) + " a page can hold");
    }

    row.reserve(length);
    if (variableArea) {
        for (const auto& slot : slots) {
            // Slots follow each other in varIndex order straight after the fixed area.
            offsets.push_back(row.size());
            row.insert(row.end(), slot.begin(), slot.end());
        }
        offsets.push_back(row.size());
        if (version == JetVersion::Jet3) {
            appendJet3VarTable(row, offsets, jumpCount);
        } else {
            // Entries from the eod down to slot 0, then the count, as readJet4VarTable reads them
            // back.
            for (std::size_t entry = offsets.size(); entry-- > 0;) appendU16(row, offsets[entry]);
            appendU16(row, slotCount);
        }
    }
    // The mask goes last, where splitRow finds it from the row's end.
    row.insert(row.end(), mask.begin(), mask.end());
    return row;
}

}  // namespace jet
