// What a table looks like: its columns and indexes, as the table definition
// describes them. Plain data; the parser lives in table_def_parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

enum class JetVersion { Jet3, Jet4 };

enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
};

// Jet matches table, column and index names without regard to letter case.
bool namesMatch(std::string_view a, std::string_view b);

// Human-readable type name as the schema command prints it ("Text", "Long", ...).
const char* columnTypeName(ColumnType type);

// Column flags, as a table definition stores them.
inline constexpr uint8_t kColumnFixed = 0x01;           // in the fixed area of a row
inline constexpr uint8_t kColumnUpdatable = 0x02;       // on every column Access writes
inline constexpr uint8_t kColumnAutoNumber = 0x04;      // Long AutoNumber
inline constexpr uint8_t kColumnGuidAutoNumber = 0x40;  // only meant so on GUID columns
// Jet 4's extra column flags.
inline constexpr uint8_t kColumnCompressible = 0x01;  // Unicode compression allowed

// Real-index flags.
inline constexpr uint8_t kIndexUnique = 0x01;
inline constexpr uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexRequired = 0x08;
inline constexpr uint8_t kIndexJet4 = 0x80;  // on every Jet 4 index

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    uint16_t number = 0;       // stable id: decides the null-mask bit
    uint16_t varIndex = 0;     // slot in the variable area (variable columns)
    uint16_t fixedOffset = 0;  // offset in the fixed area (fixed columns)
    uint16_t length = 0;       // declared size in bytes (0 for Memo/OLE)
    uint8_t flags = 0;
    uint8_t extraFlags = 0;   // Jet 4: kColumnCompressible
    uint8_t precision = 0;    // Numeric only
    uint8_t scale = 0;        // Numeric only
    uint16_t sortOrder = 0;   // 1033 = General
    uint8_t sortVersion = 0;  // Jet 4: 0 = General legacy; later Access versions write others
    uint16_t codePage = 0;    // Jet 3 text columns

    bool isFixed() const { return (flags & kColumnFixed) != 0; }
    bool isAutoNumber() const { return (flags & kColumnAutoNumber) != 0; }
    bool isLongValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

struct IndexColumn {
    uint16_t columnNumber = 0;
    bool ascending = true;
};

// A logical index (what Access shows) joined with the real index that holds its entries.
struct Index {
    std::string name;
    uint32_t logicalNumber = 0;
    uint32_t realNumber = 0;
    std::vector<IndexColumn> columns;
    uint8_t flags = 0;      // real-index flags: kIndexUnique, ...
    uint8_t indexType = 0;  // 0 normal, 1 primary key, 2 foreign key
    uint32_t rootPage = 0;

    bool isUnique() const { return (flags & kIndexUnique) != 0; }
    bool ignoresNulls() const { return (flags & kIndexIgnoreNulls) != 0; }
    bool isRequired() const { return (flags & kIndexRequired) != 0; }
    bool isPrimaryKey() const { return indexType == 1; }
    bool isForeignKey() const { return indexType == 2; }
};

struct TableDef {
    std::string name;
    uint32_t tdefPage = 0;
    uint32_t rowCount = 0;        // as stored; a statistic, never drives a scan
    uint32_t lastAutoNumber = 0;  // the last AutoNumber handed out
    uint16_t maxColumns = 0;      // including deleted columns
    uint16_t varColumnSlots = 0;  // including deleted variable columns
    std::vector<Column> columns;  // by column number: the order of the rows and of mdb-schema
    std::vector<Index> indexes;   // logical indexes

    // Case-insensitive, as Jet matches names; nullptr when absent.
    const Column* findColumn(std::string_view name) const;
};

// One column pair of a relationship: a column of the referencing table and
// the column of the referenced table its values must be found in.
struct RelationshipColumn {
    std::string referencing;
    std::string referenced;
};

// A relationship between two tables, as MSysRelationships declares it (one
// row per column pair). The referencing table's key (its columns, in
// order) must be a key of a row of the referenced table unless a column of
// it is Null.
struct Relationship {
    std::string name;
    uint32_t flags = 0;  // grbit
    std::string referencingTable;
    std::string referencedTable;
    std::vector<RelationshipColumn> columns;  // in key order

    // The flags as Access sets them.
    static constexpr uint32_t kOneToOne = 0x00000001;
    static constexpr uint32_t kNotEnforced = 0x00000002;
    static constexpr uint32_t kCascadeUpdates = 0x00000100;
    static constexpr uint32_t kCascadeDeletes = 0x00001000;
    static constexpr uint32_t kCascadeToNull = 0x00002000;
    static constexpr uint32_t kLeftJoin = 0x01000000;
    static constexpr uint32_t kRightJoin = 0x02000000;

    bool isEnforced() const { return (flags & kNotEnforced) == 0; }
    bool isOneToOne() const { return (flags & kOneToOne) != 0; }
    bool cascadesUpdates() const { return (flags & kCascadeUpdates) != 0; }
    bool cascadesDeletes() const { return (flags & kCascadeDeletes) != 0; }
    bool cascadesToNull() const { return (flags & kCascadeToNull) != 0; }
};

}  // namespace jet
