/*
 * Describes the four system tables a new file starts with, and turns a list of tables into the
 * rows of MSysObjects and MSysACEs. catalogObjects is the one source for both row sets. It lists
 * three fixed containers and the MSysDb object, then adds one object per table, keyed by that
 * table's tdef page. Because of this, catalogRows and accessControlRows give rows in the same
 * order and for the same Ids. Every table's tdef page must be known before asking for rows, since
 * those pages become the catalog Ids.
 */
#include "jet/create/creation_system_tables.h"

namespace jet {
namespace {

constexpr int32_t kRootContainerId = 0x0F000000;
constexpr int32_t kDatabasesContainerId = 0x0F000002;
constexpr int32_t kRelationshipsContainerId = 0x0F000003;
constexpr int32_t kDatabaseObjectId = 0x10000000;
// INT32_MIN has only the top bit set. 0x80000000 written as a plain literal would not fit a signed
// 32-bit value.
constexpr int32_t kSystemObjectFlags = INT32_MIN;  // 0x80000000

// These go into each catalog row's Type column. accessControlRows also compares against
// kTypeContainer to decide which entries are inheritable.
constexpr int16_t kTypeTable = 1;
constexpr int16_t kTypeDatabase = 2;
constexpr int16_t kTypeContainer = 3;

// Full rights, as an object's owner has them.
constexpr int32_t kFullRights = 0xFFFFF;

// The owner recorded for every object: the SID of the default "Admin" user
// as Access 97 and Access 2000 write it in their own empty databases.
Bytes ownerSid(JetVersion version) {
    // Jet 3 gets one two-byte value and every other version gets the other. The same bytes fill
    // both MSysObjects.Owner and MSysACEs.SID.
    return version == JetVersion::Jet3 ? Bytes{0x03, 0x01} : Bytes{0xA6, 0x33};
}

// Text and Binary columns are given size 255, the largest layoutTable accepts. of() sets no size,
// and layoutTable checks the size only for Text and Binary.
NewColumn text(std::string name) {
    return {std::move(name), ColumnType::Text, 255};
}
NewColumn binary(std::string name) {
    return {std::move(name), ColumnType::Binary, 255};
}
NewColumn of(std::string name, ColumnType type) {
    return {std::move(name), type};
}

// One MSysObjects entry before it becomes a row. parentId is the Id of the container that holds
// the object, and flags is either the system flag or 0.
struct CatalogObject {
    int32_t id;
    int32_t parentId;
    std::string name;
    int16_t type;
    int32_t flags;
};

// The four fixed objects always come first, then the tables in the caller's order. Both row
// builders rely on this order.
std::vector<CatalogObject> catalogObjects(const std::vector<CatalogTable>& tables) {
    std::vector<CatalogObject> objects = {
        {kTablesContainerId, kRootContainerId, "Tables", kTypeContainer, kSystemObjectFlags},
        {kDatabasesContainerId, kRootContainerId, "Databases", kTypeContainer, kSystemObjectFlags},
        {kRelationshipsContainerId, kRootContainerId, "Relationships", kTypeContainer,
         kSystemObjectFlags},
        {kDatabaseObjectId, kDatabasesContainerId, "MSysDb", kTypeDatabase, kSystemObjectFlags},
    };
    for (const CatalogTable& table : tables) {
        // A table's Id is its tdef page, cast to the signed Id column. Only tables marked system
        // carry the system flag; the rest get 0.
        objects.push_back({static_cast<int32_t>(table.tdefPage), kTablesContainerId, table.name,
                           kTypeTable, table.system ? kSystemObjectFlags : 0});
    }
    return objects;
}

}  // namespace

std::vector<NewTable> systemTables(JetVersion version) {
    using T = ColumnType;
    NewTable objects{
        "MSysObjects",
        {of("Id", T::Long), of("ParentId", T::Long), text("Name"), of("Type", T::Integer),
         of("DateCreate", T::DateTime), of("DateUpdate", T::DateTime), binary("Owner"),
         of("Flags", T::Long), of("Database", T::Memo), of("Connect", T::Memo), text("ForeignName"),
         binary("RmtInfoShort"), of("RmtInfoLong", T::Ole), of("Lv", T::Ole), of("LvProp", T::Ole),
         of("LvModule", T::Ole), of("LvExtra", T::Ole)},
        {{"Id", {{"Id"}}, true, true}, {"ParentIdName", {{"ParentId"}, {"Name"}}, false, true}},
        {}};
    NewTable aces{"MSysACEs",
                  {of("ObjectId", T::Long), binary("SID"), of("ACM", T::Long),
                   of("FInheritable", T::Boolean)},
                  {{"ObjectId", {{"ObjectId"}}, false, false, true}},
                  {}};
    NewTable queries{
        "MSysQueries",
        {of("ObjectId", T::Long), of("Attribute", T::Byte), binary("Order"), text("Name1"),
         text("Name2"), of("Expression", T::Memo), of("Flag", T::Integer)},
        {{"ObjectIdAttribute", {{"ObjectId"}, {"Attribute"}, {"Order"}}, true, true}},
        {}};
    // MSysQueries is the only system table whose column list depends on the version.
    if (version == JetVersion::Jet4) queries.columns.push_back(of("LvExtra", T::Long));
    NewTable relationships{
        "MSysRelationships",
        {text("szRelationship"), of("grbit", T::Long), of("ccolumn", T::Long),
         of("icolumn", T::Long), text("szObject"), text("szColumn"), text("szReferencedObject"),
         text("szReferencedColumn")},
        {{"szRelationship", {{"szRelationship"}}, false, false, false, true},
         {"szObject", {{"szObject"}}, false, false, false, true},
         {"szReferencedObject", {{"szReferencedObject"}}, false, false, false, true}},
        {}};
    return {std::move(objects), std::move(aces), std::move(queries), std::move(relationships)};
}

std::vector<std::vector<Value>> catalogRows(JetVersion version,
                                            const std::vector<CatalogTable>& tables, double now) {
    std::vector<std::vector<Value>> rows;
    for (const CatalogObject& object : catalogObjects(tables)) {
        // Each row holds eight values in MSysObjects column order: Id, ParentId, Name, Type,
        // DateCreate, DateUpdate, Owner, Flags. Both dates get the same `now`.
        rows.push_back({object.id, object.parentId, object.name, object.type, DateTime{now},
                        DateTime{now}, ownerSid(version), object.flags});
    }
    return rows;
}

std::vector<std::vector<Value>> accessControlRows(JetVersion version,
                                                  const std::vector<CatalogTable>& tables) {
    std::vector<std::vector<Value>> rows;
    for (const CatalogObject& object : catalogObjects(tables)) {
        // Containers pass their rights on to the objects made in them.
        const bool inheritable = object.type == kTypeContainer;
        // Values follow MSysACEs column order: ObjectId, SID, ACM, FInheritable. Every object gets
        // exactly one entry, granting the owner full rights.
        rows.push_back({object.id, ownerSid(version), kFullRights, inheritable});
    }
    return rows;
}

}  // namespace jet
