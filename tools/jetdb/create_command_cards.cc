/*
 * Builds the table definitions for --cards: one table per card type for each house, then one per
 * card type without a house. Each table has a Long "ID" column first and a primary-key index on
 * it. With sample set, each house table gets four rows whose values are worked out from the card
 * number, the type's list index and the house number, so the same call always gives the same
 * cards. Tables without a house get no rows.
 */
#include "tools/jetdb/create_command_cards.h"

#include <array>
#include <string>

#include "store/card_type.h"
#include "store/house_keys.h"
#include "store/table_name.h"

namespace jetdb {
namespace {

constexpr uint16_t kTextFieldSize = 255;

// Invented cards. Names use apostrophes, dashes and accented letters on
// purpose: they are what a Jet 3 code page or a Jet 4 text key gets wrong
// first.
constexpr std::array<std::string_view, 8> kNames = {
    "Brass Wyvern", "Kessa's Lantern", "Iron-Tide Skirmisher", "Ortolan Vauqué",
    "Hollow Bell",  "Séverine Drift",  "Ninefold Gearwright",  "Dûn Marrow Scout",
};
constexpr std::array<std::string_view, 4> kTexts = {
    "When this card enters play, draw a card.",
    "Can't be targeted by Missions while it's overheated.",
    "Gains +1 Armor for each other gear you control — up to three.",
    "Élan: exhaust this card to give a friendly unit Jump until end of turn.",
};
constexpr std::array<std::string_view, 3> kSpeeds = {"s", "m", "f"};

// A rules text of a few kilobytes: what a long card keeps on LVAL pages.
std::string longText(size_t seed) {
    std::string text;
    // Appends whole sentences until the text reaches 3000 + 700 * seed bytes, so seed 1 gives a
    // text of at least 3700 bytes that ends a little past that.
    for (size_t i = 0; text.size() < 3000 + seed * 700; ++i) {
        text += "Step " + std::to_string(i + 1) + ": resolve the gear's effects in order; ";
        text += "a damaged gear's effects resolve last. ";
    }
    return text;
}

jet::Value fieldValue(const store::CardField& field, size_t card, size_t house) {
    // A worked case: card 2 (list index already added) in house 1 gives seed 5. Name is then
    // "Séverine Drift", CardText is longText(1) because 5 % 3 == 2, and DeployCost is "6".
    const size_t seed = card + house * 3;
    if (field.kind == store::FieldKind::Flag) return (seed + field.name.size()) % 2 == 0;
    if (field.name == "Name") return std::string(kNames[seed % kNames.size()]);
    if (field.name == "CardText") {
        // Every third card has a long text.
        if (seed % 3 == 2) return longText(seed % 4);
        return std::string(kTexts[seed % kTexts.size()]);
    }
    if (field.name == "Speed") return std::string(kSpeeds[seed % kSpeeds.size()]);
    if (field.name == "DeployCost") return std::to_string(1 + seed % 6);
    // card here is the sample number plus the type's list index, so only a sum of 1 leaves
    // Missilenum empty.
    if (card == 1 && field.name == "Missilenum") return jet::Null{};  // a field left empty
    return std::to_string((seed * 7 + field.name.size()) % 10);
}

jet::NewTable cardTable(const store::CardType& type, const std::optional<std::string>& house) {
    jet::NewTable table;
    table.name = store::cardTableName(type, house);
    table.columns.push_back({"ID", jet::ColumnType::Long, 0, true});
    for (const store::CardField& field : type.fields) {
        jet::NewColumn column{std::string(field.name), jet::ColumnType::Text, kTextFieldSize};
        // Flags become Boolean and CardText becomes Memo, and neither keeps the Text size.
        // CardText is tested last, so it wins.
        if (field.kind == store::FieldKind::Flag) column = {column.name, jet::ColumnType::Boolean};
        if (field.name == "CardText") column = {column.name, jet::ColumnType::Memo};
        table.columns.push_back(std::move(column));
    }
    table.indexes.push_back({"PrimaryKey", {{"ID"}}, true, true});
    return table;
}

}  // namespace

std::vector<jet::NewTable> cardTables(bool sample) {
    constexpr size_t kCardsPerTable = 4;
    std::vector<jet::NewTable> tables;
    const auto houses = store::houseKeys();
    for (size_t h = 0; h < houses.size(); ++h) {
        for (const store::CardType& type : store::cardTypes()) {
            jet::NewTable table = cardTable(type, std::string(houses[h]));
            for (size_t card = 0; sample && card < kCardsPerTable; ++card) {
                // The row's values follow type.fields, after ID, in the same order cardTable added
                // the columns.
                std::vector<jet::Value> row{jet::Null{}};  // ID: the next AutoNumber
                for (const store::CardField& field : type.fields) {
                    row.push_back(fieldValue(field, card + static_cast<size_t>(type.listIndex), h));
                }
                table.rows.push_back(std::move(row));
            }
            tables.push_back(std::move(table));
        }
    }
    for (const store::CardType& type : store::cardTypes()) tables.push_back(cardTable(type, {}));
    return tables;
}

}  // namespace jetdb
