// The card store's names and lists, checked against figures typed in here on
// their own: the editor binds and the data control opens exactly these.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/card_type.h"
#include "store/house_keys.h"
#include "store/table_name.h"

namespace store {
namespace {

using K = FieldKind;

std::vector<CardField> toVector(std::span<const CardField> fields) {
    // Copies the span into a vector so that EXPECT_EQ can compare element by element and print
    // both sides when they differ.
    return {fields.begin(), fields.end()};
}

TEST(CardTypes, ListTextsAndPrefixesByListIndex) {
    struct Row {
        int index;
        std::string_view listText;
        std::string_view prefix;
    };
    const Row rows[] = {
        {0, "'Vorr", "Vorrs"}, {1, "Command", "Commands"}, {2, "Mission", "Missions"}};

    // ASSERT rather than EXPECT, because the loop below indexes cardTypes() by position.
    ASSERT_EQ(cardTypes().size(), 3u);
    for (const Row& row : rows) {
        // Tags any failure inside this iteration with the row's index.
        SCOPED_TRACE(row.index);
        const CardType* type = cardTypeAt(row.index);
        ASSERT_NE(type, nullptr);
        // cardTypeAt must return a pointer into the cardTypes() table itself, not a copy.
        EXPECT_EQ(type, &cardTypes()[static_cast<std::size_t>(row.index)]);
        EXPECT_EQ(type->listIndex, row.index);
        EXPECT_EQ(type->listText, row.listText);
        EXPECT_EQ(type->tablePrefix, row.prefix);
    }
}

TEST(CardTypes, AnyOtherIndexNamesNoCardType) {
    // INT_MIN is written as -2147483647 - 1, because the literal 2147483648 does not fit in an
    // int.
    for (int index : {-1, 3, 4, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(cardTypeAt(index), nullptr) << index;
    }
}

TEST(CardFields, EachTypeBindsItsFieldsInTableOrder) {
    const std::vector<CardField> vorr = {
        {"Name", "Text1", K::Text},         {"CardText", "Text2", K::Text},
        {"DeployCost", "Text3", K::Text},   {"Unique", "Check4", K::Flag},
        {"Jump", "Check1", K::Flag},        {"BLIP", "Check2", K::Flag},
        {"SURG", "Check3", K::Flag},        {"Overheat", "Check5", K::Flag},
        {"AlphaStrike", "Check6", K::Flag}, {"Missile", "Check7", K::Flag},
        {"Overheatnum", "Text7", K::Text},  {"AlphaStrikenum", "Text8", K::Text},
        {"Missilenum", "Text10", K::Text},  {"Power", "Text4", K::Text},
        {"Armor", "Text5", K::Text},        {"Structure", "Text6", K::Text},
        {"Speed", "Text9", K::Text},
    };
    const std::vector<CardField> command = {
        {"Name", "Text1", K::Text},
        {"CardText", "Text2", K::Text},
        {"DeployCost", "Text3", K::Text},
        {"Unique", "Check4", K::Flag},
    };
    const std::vector<CardField> mission = {
        {"Name", "Text1", K::Text},
        {"CardText", "Text2", K::Text},
        {"Unique", "Check4", K::Flag},
    };

    // Command's and Mission's fields are each a subset of Vorr's. Mission has no DeployCost.
    EXPECT_EQ(toVector(cardTypeAt(0)->fields), vorr);
    EXPECT_EQ(toVector(cardTypeAt(1)->fields), command);
    EXPECT_EQ(toVector(cardTypeAt(2)->fields), mission);
    // The combined field list equals Vorr's list, in the same order.
    EXPECT_EQ(toVector(allCardFields()), vorr);
}

TEST(CardTableName, PrefixThenHouseKeyOrBarePrefix) {
    struct Case {
        int type;
        std::optional<std::string> house;
        std::string expected;
    };
    const Case cases[] = {
        {0, std::nullopt, "Vorrs"},
        {1, std::nullopt, "Commands"},
        {2, std::nullopt, "Missions"},
        {0, "Orsk", "VorrsOrsk"},
        {0, "OttersLancers", "VorrsOttersLancers"},
        {0, "Otter", "VorrsOtter"},
        {1, "StormHeron", "CommandsStormHeron"},
        {1, "Core", "CommandsCore"},
        {2, "Horde", "MissionsHorde"},
        {2, "IronMantis", "MissionsIronMantis"},
    };
    for (const Case& c : cases) {
        // The house key is appended with no separator, and nullopt gives the bare prefix. Only
        // valid type indexes are used, because the result of cardTypeAt is dereferenced.
        EXPECT_EQ(cardTableName(*cardTypeAt(c.type), c.house), c.expected);
    }
}

TEST(CardTableName, ThirtyNineDistinctTables) {
    std::set<std::string> names;
    for (const CardType& type : cardTypes()) {
        names.insert(cardTableName(type, std::nullopt));
        for (std::string_view key : houseKeys()) {
            names.insert(cardTableName(type, std::string(key)));
        }
    }
    // 3 card types times (12 house keys plus the bare prefix) gives 39. A set of that size proves
    // that no two combinations produce the same table name.
    EXPECT_EQ(names.size(), 39u);
}

TEST(HouseKeys, TwelveInChooserOrderTheFirstTenWithEmblems) {
    const std::vector<std::string_view> keys = {"Orsk",   "Kevrin",        "Sorvane", "Brauth",
                                                "Velisk", "OttersLancers", "AshStag", "StormHeron",
                                                "Otter",  "IronMantis",    "Core",    "Horde"};
    // The emblem keys must be exactly the first 10 house keys, in the same order.
    const std::vector<std::string_view> withEmblem(keys.begin(), keys.begin() + 10);

    EXPECT_EQ(std::vector<std::string_view>(houseKeys().begin(), houseKeys().end()), keys);
    EXPECT_EQ(std::vector<std::string_view>(emblemHouseKeys().begin(), emblemHouseKeys().end()),
              withEmblem);
}

}  // namespace
}  // namespace store
