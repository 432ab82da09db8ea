/*
 * Keeps one table of all seventeen card fields, each tagged with a bit mask of the card types that
 * use it. From this table it derives, at compile time, the full field list and one list per type.
 * Every derived list keeps the table's row order, so table order is the binding order for each
 * type. Adding a row or changing a mask reshapes the lists with no other edit. The three card
 * types then pair their list text and table prefix with their derived list.
 */
#include "store/card_type.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace store {
namespace {

// Which card types carry a field: one bit per list index.
enum TypeMask : unsigned { kVorr = 1u << 0, kCommand = 1u << 1, kMission = 1u << 2 };
// A row with this mask appears in all three types' lists.
constexpr unsigned kAllTypes = kVorr | kCommand | kMission;

// One row of the master table: a field, plus the bits of the card types that carry it.
struct FieldRow {
    CardField field;
    unsigned types;
};

// clang-format off
constexpr std::array<FieldRow, 17> kFieldTable{{
    {{"Name",           "Text1",  FieldKind::Text}, kAllTypes},
    {{"CardText",       "Text2",  FieldKind::Text}, kAllTypes},
    {{"DeployCost",     "Text3",  FieldKind::Text}, kVorr | kCommand},
    {{"Unique",         "Check4", FieldKind::Flag}, kAllTypes},
    {{"Jump",           "Check1", FieldKind::Flag}, kVorr},
    {{"BLIP",           "Check2", FieldKind::Flag}, kVorr},
    {{"SURG",           "Check3", FieldKind::Flag}, kVorr},
    {{"Overheat",       "Check5", FieldKind::Flag}, kVorr},
    {{"AlphaStrike",    "Check6", FieldKind::Flag}, kVorr},
    {{"Missile",        "Check7", FieldKind::Flag}, kVorr},
    {{"Overheatnum",    "Text7",  FieldKind::Text}, kVorr},
    {{"AlphaStrikenum", "Text8",  FieldKind::Text}, kVorr},
    {{"Missilenum",     "Text10", FieldKind::Text}, kVorr},
    {{"Power",          "Text4",  FieldKind::Text}, kVorr},
    {{"Armor",          "Text5",  FieldKind::Text}, kVorr},
    {{"Structure",      "Text6",  FieldKind::Text}, kVorr},
    {{"Speed",          "Text9",  FieldKind::Text}, kVorr},
}};
// clang-format on

constexpr std::size_t countFields(unsigned mask) {
    // Counts the rows that share at least one bit with the mask. For kCommand, Name, CardText,
    // DeployCost and Unique match, giving 4; kMission gives 3, and kVorr gives all 17.
    return static_cast<std::size_t>(
        std::count_if(kFieldTable.begin(), kFieldTable.end(),
                      [mask](const FieldRow& row) { return (row.types & mask) != 0; }));
}

// The array's size comes from the same count, so the loop fills it exactly and next never passes
// its end.
template <unsigned Mask>
constexpr std::array<CardField, countFields(Mask)> fieldsOf() {
    std::array<CardField, countFields(Mask)> fields{};
    std::size_t next = 0;
    for (const FieldRow& row : kFieldTable) {
        if ((row.types & Mask) != 0) fields[next++] = row.field;
    }
    return fields;
}

// With the any-bit test, the all-types mask matches every row, so this list is the whole table in
// order.
constexpr auto kAllFields = fieldsOf<kAllTypes>();
constexpr auto kVorrFields = fieldsOf<kVorr>();
constexpr auto kCommandFields = fieldsOf<kCommand>();
constexpr auto kMissionFields = fieldsOf<kMission>();

// Each listIndex equals the entry's position, which cardTypeAt relies on when it indexes directly.
constexpr std::array<CardType, 3> kCardTypes{{
    {0, "'Vorr", "Vorrs", kVorrFields},
    {1, "Command", "Commands", kCommandFields},
    {2, "Mission", "Missions", kMissionFields},
}};

}  // namespace

std::span<const CardField> allCardFields() {
    return kAllFields;
}

std::span<const CardType> cardTypes() {
    return kCardTypes;
}

// Rejects negatives and anything from 3 up before indexing, so an index of -1 gives nullptr
// instead of a read outside the array.
const CardType* cardTypeAt(int listIndex) {
    if (listIndex < 0 || listIndex >= static_cast<int>(kCardTypes.size())) return nullptr;
    return &kCardTypes[static_cast<std::size_t>(listIndex)];
}

}  // namespace store
