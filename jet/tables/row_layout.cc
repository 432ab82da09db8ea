/*
 * Splits stored row images into per-column fields and builds row images from fields, for the Jet 3
 * and Jet 4 layouts. A row holds its column count, the fixed area at fixed offsets, the variable
 * data, then, when the table has a variable area, an offset table laid out downward toward the
 * data, and last the null mask. splitRowInto reads the mask from the row's end, checks the offset
 * table through VarTable and hands back spans into the row. rowShapeOf derives the counts and
 * sizes a layout needs from a TableDef, and buildRowInto lays fields out in the order the split
 * reads them back.
 */
#include "jet/tables/row_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "jet/util/byte_order.h"
#include "jet/util/error_context.h"

namespace jet {

namespace {

// The largest row an empty data page holds: page size less the page header
// and one row-location entry.
constexpr std::size_t kMaxRowJet3 = 2048 - 10 - 2;
// Giving 4080 bytes for Jet 4 and 2036 for Jet 3.
constexpr std::size_t kMaxRowJet4 = 4096 - 14 - 2;
// A Jet 3 offset byte holds an offset modulo 256; the jump table supplies the multiples of this
// span.
constexpr std::size_t kJet3JumpSpan = 256;

struct Geometry {
    std::size_t base;  // where the fixed area starts: after the column count
    // The largest row image buildRowInto accepts for the version.
    std::size_t maxRow;
};

// Jet 3 stores the column count in one byte, Jet 4 in two, so the fixed area starts at byte 1 or
// 2.
Geometry geometryOf(JetVersion version) {
    return version == JetVersion::Jet3 ? Geometry{1, kMaxRowJet3} : Geometry{2, kMaxRowJet4};
}

std::size_t fixedSize(const Column& column) {
    // A Yes/No column's value is its null-mask bit, so it takes no bytes in the fixed area.
    return column.type == ColumnType::Boolean ? 0 : column.length;
}

bool storesVariableData(const Column& column) {
    return !column.isFixed() && column.type != ColumnType::Boolean;
}

// A definition with var slots gets an offset table even when none of def.columns stores variable
// data.
bool hasVariableArea(const TableDef& def) {
    return def.varColumnSlots > 0 ||
           std::any_of(def.columns.begin(), def.columns.end(), storesVariableData);
}

std::size_t maskBytes(std::size_t columnCount) {
    // Rounds up: 9 columns need 2 mask bytes.
    return (columnCount + 7) / 8;
}

bool maskBit(std::span<const uint8_t> mask, uint16_t number) {
    // Bits run least significant first: column 10 is bit 2 of byte 1.
    return ((mask[number / 8u] >> (number % 8u)) & 1u) != 0;
}

Status corrupt(const std::string& what) {
    return Status::corruption("damaged row: " + what);
}

// The variable-column offset table of a row: offsets of var slots 0..k-1
// plus the end of the variable data (entry k). Entries are read from the row
// when asked for, after check() has found them in order between the fixed
// area's start and the table, so a row costs no allocation.
class VarTable {
  public:
    std::size_t slotCount() const { return slotCount_; }

    std::size_t offset(std::size_t entry) const {
        // Jet 4 entry e is a u16 at slot0Pos_ - 2e. For Jet 3 the byte at slot0Pos_ - e gets 256
        // added for each jump at or below e: with jumps {3} and a low byte of 0x10, entry 4 is
        // 0x10 + 256 = 272.
        if (jet4_) return loadU16(row_, slot0Pos_ - 2 * entry);
        std::size_t crossed = 0;
        for (std::size_t i = 0; i < jumpCount_; ++i) {
            if (jumps_[i] <= entry) ++crossed;
        }
        return row_[slot0Pos_ - entry] + kJet3JumpSpan * crossed;
    }

    // Jet 4: u16 eod, u16 offsets of slot k-1..0, u16 k, then the null mask.
    static Result<VarTable> readJet4(std::span<const uint8_t> row, std::size_t maskStart) {
        constexpr std::size_t kBase = 2;
        // Keeps the subtractions below from wrapping on a row too short for the count and one
        // entry.
        if (maskStart < kBase + 2) return corrupt("no room for the variable-column count");
        VarTable table(row, true);
        table.slotCount_ = loadU16(row, maskStart - 2);
        const std::size_t tableBytes = 2 * (table.slotCount_ + 1);
        // Example: with maskStart 30 and two slots, the count lies at 28-29, tableBytes is 6,
        // entries 0, 1 and 2 lie at 26, 24 and 22, and data must end by byte 22.
        if (maskStart - 2 - kBase < tableBytes) return table.tooMany();
        table.slot0Pos_ = maskStart - 4;
        JET_TRY(table.check(kBase, maskStart - 2 - tableBytes));
        return table;
    }

    // Jet 3 keeps only the low byte of each offset. The jump table J_1..J_m
    // (J_1 next to the slot count) names, for each 256-byte boundary, the
    // first entry at or past it; m = (row length - 1) / 256. When the row is
    // long only because of its own tail, the boundaries past the eod byte are
    // not reached and their jump bytes are dummies (0xFF).
    static Result<VarTable> readJet3(std::span<const uint8_t> row, std::size_t maskStart) {
        constexpr std::size_t kBase = 1;
        if (maskStart < kBase + 1) return corrupt("no room for the variable-column count");
        VarTable table(row, false);
        table.slotCount_ = row[maskStart - 1];
        // The jump count follows from the row length alone: a 300-byte row has (300 - 1) / 256 = 1
        // jump byte.
        const std::size_t jumpCount = (row.size() - 1) / kJet3JumpSpan;
        // The count byte, the jump bytes and k + 1 offset bytes: slots plus the end-of-data entry.
        const std::size_t tailBytes = 1 + jumpCount + table.slotCount_ + 1;
        if (maskStart - kBase < tailBytes) return table.tooMany();
        table.slot0Pos_ = maskStart - 2 - jumpCount;
        const std::size_t eodPos = table.slot0Pos_ - table.slotCount_;
        // Only boundaries below the eod byte's position can hold real jumps; the rest are dummies
        // and ignored, so a 300-byte row whose eod byte lies at 200 uses none.
        table.jumpCount_ = std::min(jumpCount, eodPos / kJet3JumpSpan);
        // Keeps jumps_ within its fixed array.
        if (table.jumpCount_ > kMaxJumps) return corrupt("it is longer than a page");
        for (std::size_t i = 0; i < table.jumpCount_; ++i) {
            // J_1 lies at maskStart - 2, J_2 one byte below, and so on.
            table.jumps_[i] = row[maskStart - 2 - i];
            // Boundaries rise, so the first entries past them cannot go back.
            if (i > 0 && table.jumps_[i] < table.jumps_[i - 1]) {
                return corrupt("its jump table is out of order");
            }
        }
        // Data must end before eodPos, the lowest byte of the offset table.
        JET_TRY(table.check(kBase, eodPos));
        return table;
    }

  private:
    // A row lies on one page; no page is longer than 16 jump spans.
    static constexpr std::size_t kMaxJumps = 16;

    VarTable(std::span<const uint8_t> row, bool jet4) : row_(row), jet4_(jet4) {}

    Status tooMany() const {
        return corrupt("its " + std::to_string(slotCount_) +
                       " variable-column offsets do not fit in " + std::to_string(row_.size()) +
                       " bytes");
    }

    // Every entry lies in order between `base` and `tableStart`.
    Status check(std::size_t base, std::size_t tableStart) const {
        // offset reads the row lazily, so splitRowInto may use offsets as subspan bounds only
        // after this check has passed.
        std::size_t previous = offset(0);
        if (previous < base) {
            return corrupt("variable data starts at byte " + std::to_string(previous) +
                           ", inside the column count");
        }
        // Runs through entry slotCount_, the end-of-data entry, so the last slot's end is checked
        // too.
        for (std::size_t j = 1; j <= slotCount_; ++j) {
            const std::size_t next = offset(j);
            if (previous > next) {
                return corrupt("variable column " + std::to_string(j - 1) +
                               " ends before it starts");
            }
            previous = next;
        }
        if (previous > tableStart) {
            return corrupt("variable data runs to byte " + std::to_string(previous) +
                           ", into the offset table at byte " + std::to_string(tableStart));
        }
        return Status::ok();
    }

    std::span<const uint8_t> row_;
    bool jet4_;
    std::size_t slotCount_ = 0;
    // Entry e lies below this position: e bytes below for Jet 3, 2e for Jet 4.
    std::size_t slot0Pos_ = 0;  // where slot 0's offset lies
    std::array<uint8_t, kMaxJumps> jumps_{};
    std::size_t jumpCount_ = 0;
};

// The least m with m == (length + m - 1) / 256, length being the row without jumps.
std::size_t jet3JumpCount(std::size_t lengthWithoutJumps) {
    // The jumps lengthen the row they are counted for, so the count is found by iterating: for 600
    // bytes without jumps, 599 / 256 gives 2, then 601 / 256 is again 2, so 2. This matches
    // readJet3's (row length - 1) / 256.
    std::size_t jumps = 0;
    while ((lengthWithoutJumps + jumps - 1) / kJet3JumpSpan != jumps) {
        jumps = (lengthWithoutJumps + jumps - 1) / kJet3JumpSpan;
    }
    return jumps;
}

void appendJet3VarTable(std::vector<uint8_t>& row, std::span<const std::size_t> offsets,
                        std::size_t jumpCount) {
    const std::size_t slotCount = offsets.size() - 1;
    // Entries are pushed from k down to 0, so the end-of-data entry lies lowest and slot 0 next to
    // the jumps, as readJet3 reads them; only low bytes are kept.
    for (std::size_t entry = offsets.size(); entry-- > 0;) {
        row.push_back(static_cast<uint8_t>(offsets[entry] & 0xFF));
    }
    // Boundaries are pushed from m down to 1, so J_1 ends up next to the count byte. Each names
    // the first entry at or past boundary * 256: offsets {4, 200, 300} give entry 2 for boundary
    // 1; a boundary no entry reaches gets the 0xFF dummy.
    for (std::size_t boundary = jumpCount; boundary >= 1; --boundary) {
        const auto reached = std::find_if(offsets.begin(), offsets.end(), [&](std::size_t off) {
            return off >= boundary * kJet3JumpSpan;
        });
        row.push_back(reached == offsets.end() ? uint8_t{0xFF}
                                               : static_cast<uint8_t>(reached - offsets.begin()));
    }
    // The count byte goes last, just before the null mask.
    row.push_back(static_cast<uint8_t>(slotCount));
}

}  // namespace

Result<std::vector<RawField>> splitRow(JetVersion version, const TableDef& def,
                                       std::span<const uint8_t> row) {
    std::vector<RawField> fields;
    JET_TRY(splitRowInto(version, def, row, fields));
    return fields;
}

Status splitRowInto(JetVersion version, const TableDef& def, std::span<const uint8_t> row,
                    std::vector<RawField>& fields) {
    // Every field starts absent; columns the loop skips stay so.
    fields.assign(def.columns.size(), RawField{});
    const Geometry geometry = geometryOf(version);
    if (row.size() < geometry.base) return corrupt("it is shorter than its column count");
    const std::size_t columnCount =
        version == JetVersion::Jet3 ? row[0] : std::size_t{loadU16(row, 0)};
    const std::size_t maskSize = maskBytes(columnCount);
    if (row.size() < geometry.base + maskSize) {
        return corrupt("its null mask for " + std::to_string(columnCount) +
                       " columns does not fit in " + std::to_string(row.size()) + " bytes");
    }
    // The mask is the last maskSize bytes, sized by the row's own column count, not the
    // definition's.
    const std::size_t maskStart = row.size() - maskSize;
    const auto mask = row.subspan(maskStart);

    std::optional<VarTable> vars;
    // Without a variable area, fixed fields may run up to the mask; with one, only up to the start
    // of the variable data.
    std::size_t fixedLimit = maskStart;
    if (hasVariableArea(def)) {
        auto table = version == JetVersion::Jet3 ? VarTable::readJet3(row, maskStart)
                                                 : VarTable::readJet4(row, maskStart);
        if (!table) return table.status();
        vars = *table;
        fixedLimit = vars->offset(0);
    }

    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& column = def.columns[i];
        RawField& field = fields[i];
        // Columns added after the row was written are NULL in it.
        if (column.number >= columnCount || !maskBit(mask, column.number)) continue;
        // A present Yes/No column is Yes; it has no bytes.
        if (column.type == ColumnType::Boolean) {
            field.present = true;
            continue;
        }
        if (column.isFixed()) {
            // Example: a Jet 4 column at fixed offset 4 with length 4 takes bytes 6 to 10.
            const std::size_t start = geometry.base + column.fixedOffset;
            const std::size_t end = start + fixedSize(column);
            if (end > fixedLimit) {
                return corrupt(columnLabel(column) + " at bytes " + std::to_string(start) + "-" +
                               std::to_string(end) + " runs past the fixed area, which ends at " +
                               std::to_string(fixedLimit));
            }
            field.present = true;
            field.bytes = row.subspan(start, end - start);
        } else if (vars && column.varIndex < vars->slotCount()) {
            const std::size_t start = vars->offset(column.varIndex);
            field.present = true;
            // check has proven entries in order and inside the row, so this length never goes
            // negative.
            field.bytes = row.subspan(start, vars->offset(column.varIndex + 1u) - start);
        }
    }
    return Status::ok();
}

// columnCount is at least maxColumns and covers every column number; slotCount starts from
// varColumnSlots and grows to cover every varIndex; fixedEnd is the furthest fixed byte.
Result<RowShape> rowShapeOf(JetVersion version, const TableDef& def) {
    RowShape shape;
    shape.version = version;
    const Geometry geometry = geometryOf(version);
    shape.base = geometry.base;
    shape.maxRow = geometry.maxRow;
    shape.variableArea = hasVariableArea(def);
    shape.columnCount = def.maxColumns;
    shape.slotCount = shape.variableArea ? def.varColumnSlots : 0;
    for (const Column& column : def.columns) {
        shape.columnCount = std::max<std::size_t>(shape.columnCount, column.number + 1u);
        if (storesVariableData(column)) {
            shape.slotCount = std::max<std::size_t>(shape.slotCount, column.varIndex + 1u);
        } else if (column.isFixed()) {
            shape.fixedEnd = std::max(shape.fixedEnd, column.fixedOffset + fixedSize(column));
        }
    }
    // Jet 3 stores both counts in single bytes, so neither may exceed 255.
    if (version == JetVersion::Jet3 && (shape.columnCount > 0xFF || shape.slotCount > 0xFF)) {
        return Status::invalidArgument("table \"" + def.name +
                                       "\" has more columns than a Jet 3 row can hold");
    }
    shape.maskLength = maskBytes(shape.columnCount);
    return shape;
}

Status buildRowInto(JetVersion version, const TableDef& def, std::span<const RawField> fields,
                    std::vector<uint8_t>& row, std::vector<std::size_t>* fieldOffsets) {
    JET_ASSIGN(const RowShape shape, rowShapeOf(version, def));
    return buildRowInto(shape, def, fields, row, fieldOffsets);
}

Status buildRowInto(const RowShape& shape, const TableDef& def, std::span<const RawField> fields,
                    std::vector<uint8_t>& row, std::vector<std::size_t>* fieldOffsets) {
    if (fields.size() != def.columns.size()) {
        return Status::invalidArgument("table \"" + def.name + "\" has " +
                                       std::to_string(def.columns.size()) + " columns, the row " +
                                       std::to_string(fields.size()));
    }
    const JetVersion version = shape.version;
    const std::size_t slotCount = shape.slotCount;
    // fixedArea is the row's length before variable data: the count bytes plus the furthest fixed
    // column.
    const std::size_t fixedArea = shape.base + shape.fixedEnd;
    row.clear();
    // Zero fill leaves gaps and absent fixed columns as zero bytes.
    row.resize(fixedArea, 0);
    if (version == JetVersion::Jet3) {
        row[0] = static_cast<uint8_t>(shape.columnCount);
    } else {
        // Jet 4 writes the count as a little-endian u16.
        row[0] = static_cast<uint8_t>(shape.columnCount & 0xFF);
        row[1] = static_cast<uint8_t>(shape.columnCount >> 8);
    }
    // Plain pointer and length, so the array below is left uninitialized.
    struct Slot {
        const uint8_t* data;
        std::size_t size;
        bool taken;
    };
    // Most tables have few variable columns: their slots and offsets stay
    // on the stack.
    constexpr std::size_t kInlineSlots = 64;
    std::array<Slot, kInlineSlots> inlineSlots;  // set below, as far as used
    std::array<std::size_t, kInlineSlots + 1> inlineOffsets;
    std::vector<Slot> heapSlots;
    std::vector<std::size_t> heapOffsets;
    // More than 64 slots move the slots and offsets to the heap.
    if (slotCount > kInlineSlots) {
        heapSlots.resize(slotCount);
        heapOffsets.resize(slotCount + 1);
    }
    const std::span<Slot> slots = slotCount > kInlineSlots
                                      ? std::span<Slot>(heapSlots)
                                      : std::span<Slot>(inlineSlots).first(slotCount);
    const std::span<std::size_t> offsets =
        slotCount > kInlineSlots ? std::span<std::size_t>(heapOffsets)
                                 : std::span<std::size_t>(inlineOffsets).first(slotCount + 1);
    // Slots start empty, so an absent variable column gets zero length and shares its offset with
    // the next slot.
    std::fill(slots.begin(), slots.end(), Slot{nullptr, 0, false});

    std::size_t varBytes = 0;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& column = def.columns[i];
        const RawField& field = fields[i];
        if (!field.present) continue;
        if (column.type == ColumnType::Boolean) continue;
        if (column.isFixed()) {
            // A present fixed field must match the column's size exactly; a size of zero is
            // accepted here.
            if (field.bytes.size() != fixedSize(column)) {
                return Status::invalidArgument(columnLabel(column) + " takes " +
                                               std::to_string(fixedSize(column)) + " bytes, not " +
                                               std::to_string(field.bytes.size()));
            }
            // Skips memcpy for empty fields, whose data pointer may be null.
            if (!field.bytes.empty()) {
                std::memcpy(row.data() + shape.base + column.fixedOffset, field.bytes.data(),
                            field.bytes.size());
            }
        } else {
            // Two present columns in one slot would overwrite each other, so the row is refused.
            if (slots[column.varIndex].taken) {
                return Status::invalidArgument("table \"" + def.name +
                                               "\": " + columnLabel(column) +
                                               " shares its variable slot with another column");
            }
            slots[column.varIndex] = {field.bytes.data(), field.bytes.size(), true};
            varBytes += field.bytes.size();
        }
    }

    const std::size_t eod = fixedArea + varBytes;
    std::size_t length = eod + shape.maskLength;
    std::size_t jumpCount = 0;
    if (shape.variableArea) {
        if (version == JetVersion::Jet3) {
            // Jet 3 adds k offset bytes, the end-of-data byte and the count byte, then jumps
            // computed over the length so far, since they count themselves.
            length += slotCount + 2;
            jumpCount = jet3JumpCount(length);
            length += jumpCount;
        } else {
            // Jet 4 adds 2(k + 1) offset bytes and a 2-byte count: 2k + 4.
            length += 2 * slotCount + 4;
        }
    }
    if (length > shape.maxRow) {
        return Status::invalidArgument("the row for table \"" + def.name + "\" would take " +
                                       std::to_string(length) + " bytes, more than the " +
                                       std::to_string(shape.maxRow) + " a page can hold");
    }

    row.reserve(length);
    if (shape.variableArea) {
        // Sized once and written in place: a bulk insert builds rows by the million.
        std::size_t at = fixedArea;
        row.resize(eod);
        for (std::size_t k = 0; k < slotCount; ++k) {
            // Slots are written in slot order from the end of the fixed area; offsets[k] records
            // where each starts.
            offsets[k] = at;
            if (slots[k].size > 0) std::memcpy(row.data() + at, slots[k].data, slots[k].size);
            at += slots[k].size;
        }
        // The end-of-data entry closes the table and bounds the last slot.
        offsets[slotCount] = at;
        if (version == JetVersion::Jet3) {
            appendJet3VarTable(row, offsets, jumpCount);
        } else {
            // As readJet4 expects: the end-of-data entry lowest, slot 0's entry just below the
            // count.
            row.resize(eod + 2 * (slotCount + 1) + 2);
            uint8_t* table = row.data() + eod;
            for (std::size_t entry = offsets.size(); entry-- > 0;) {
                *table++ = static_cast<uint8_t>(offsets[entry] & 0xFF);
                *table++ = static_cast<uint8_t>((offsets[entry] >> 8) & 0xFF);
            }
            table[0] = static_cast<uint8_t>(slotCount & 0xFF);
            table[1] = static_cast<uint8_t>((slotCount >> 8) & 0xFF);
        }
    }
    // The null mask comes last: a set bit for each column with a value (Yes
    // for Yes/No). The same pass notes where each field starts.
    const std::size_t maskStart = row.size();
    row.resize(maskStart + shape.maskLength, 0);
    uint8_t* mask = row.data() + maskStart;
    // Yes/No columns and absent fields keep offset 0.
    if (fieldOffsets != nullptr) fieldOffsets->assign(def.columns.size(), 0);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (!fields[i].present) continue;
        const Column& column = def.columns[i];
        // Sets the column's bit, as maskBit reads it, for each present field, Yes/No columns
        // included.
        mask[column.number / 8u] =
            static_cast<uint8_t>(mask[column.number / 8u] | (1u << (column.number % 8u)));
        if (fieldOffsets == nullptr || column.type == ColumnType::Boolean) continue;
        if (column.isFixed()) {
            (*fieldOffsets)[i] = shape.base + column.fixedOffset;
        } else if (shape.variableArea) {
            (*fieldOffsets)[i] = offsets[column.varIndex];
        }
    }
    return Status::ok();
}

Result<std::vector<uint8_t>> buildRow(JetVersion version, const TableDef& def,
                                      std::span<const RawField> fields) {
    std::vector<uint8_t> row;
    JET_TRY(buildRowInto(version, def, fields, row));
    return row;
}

}  // namespace jet
