/*
 * Tests the JSON line input path. parseJsonObjectLine reads a line holding one flat object into
 * keys and scalars, and readBoundedLine and InputLines split input into lines up to a limit.
 * JsonRowReader matches a line's keys to a table's columns, and columnValue converts a scalar for
 * a column type. Several tests write with the export functions and read back, so both sides must
 * agree on forms.
 */
#include "tools/jetdb/json_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/jetdb/column_value.h"
#include "tools/jetdb/input_line.h"
#include "tools/jetdb/json_row_reader.h"
#include "tools/jetdb/json_value.h"

namespace jetdb {
namespace {

using Kind = JsonScalar::Kind;

// Every value export writes comes back as the same member.
TEST(JsonLine, ReadsWhatExportWrites) {
    // Covers one member per kind of scalar, with the string holding a quote, backslash, line
    // break, tab, a control byte and characters past ASCII.
    jet::Value values[] = {std::string("say \"hi\"\\\n\t\x01 ääkkösiä 🂡"), int32_t{-12}, true,
                           jet::Null{}, 2.5};
    std::string line = "{";
    for (size_t i = 0; i < std::size(values); ++i) {
        if (i > 0) line += ",";
        appendJsonString(line, "k" + std::to_string(i));
        line += ":";
        (void)appendJsonValue(line, values[i]);
    }
    line += "}";
    // Numbers are kept as their text ("-12", "2.5"), and members keep the order they were written
    // in.
    auto members = parseJsonObjectLine(line);
    ASSERT_TRUE(members) << members.status().message();
    ASSERT_EQ(members->size(), 5u);
    EXPECT_EQ((*members)[0].value.kind, Kind::String);
    EXPECT_EQ((*members)[0].value.text, std::get<std::string>(values[0]));
    EXPECT_EQ((*members)[1].value.text, "-12");
    EXPECT_EQ((*members)[2].value.kind, Kind::Bool);
    EXPECT_EQ((*members)[3].value.kind, Kind::Null);
    EXPECT_EQ((*members)[4].key, "k4");
    EXPECT_EQ((*members)[4].value.text, "2.5");
}

TEST(JsonLine, DecodesEscapesAndSurrogatePairs) {
    auto members = parseJsonObjectLine(R"( {"a\u00e4" : "\ud83c\udca1\/\u0000x"} )");
    ASSERT_TRUE(members) << members.status().message();
    EXPECT_EQ((*members)[0].key, "a\xC3\xA4");
    EXPECT_EQ((*members)[0].value.text, std::string("\xF0\x9F\x82\xA1/\0x", 7));
}

// Strings are scanned many bytes at a time: whatever stands at any place of
// a long string (an escape, a character past ASCII, DEL) comes back as written.
TEST(JsonLine, LongStringsComeBackWhateverTheyHoldWhere) {
    // Each special text is placed at every offset from 0 to 40 among 40 plain bytes, in both key
    // and value.
    const std::string inner[] = {"\"", "\\", "\n", "\x7F", "\xC3\xA4", "\xF0\x9F\x82\xA1"};
    for (const std::string& special : inner) {
        for (size_t at = 0; at <= 40; ++at) {
            std::string text = std::string(at, 'a') + special + std::string(40 - at, 'b');
            std::string line = "{";
            appendJsonString(line, text);
            line += ":";
            appendJsonString(line, text);
            line += "}";
            auto members = parseJsonObjectLine(line);
            ASSERT_TRUE(members) << line << ": " << members.status().message();
            ASSERT_EQ(members->size(), 1u);
            EXPECT_EQ((*members)[0].key, text);
            EXPECT_EQ((*members)[0].value.text, text);
        }
    }
    // The object opens with 6 characters, then 20 padding bytes, so the bad byte is character 27,
    // counting from 1.
    const std::string padding(20, 'x');
    for (const char* bad : {"\t", "\xFF"}) {
        auto members = parseJsonObjectLine("{\"a\":\"" + padding + bad + padding + "\"}");
        ASSERT_FALSE(members) << bad;
        EXPECT_NE(members.status().message().find("at character 27"), std::string::npos)
            << members.status().message();
    }
}

TEST(JsonLine, RefusesWhatIsNotAnObjectOfScalars) {
    struct Case {
        const char* line;
        const char* says;
    };
    // "01" stops after the 0 and complains about the next character. A fraction needs digits after
    // its point, and an object or array as a value is refused as nested.
    const Case cases[] = {
        {"", "expected a JSON object"},
        {"[1]", "expected a JSON object"},
        {R"({"a":1,})", "expected a key"},
        {R"({"a":1 "b":2})", "expected ',' or '}'"},
        {R"({"a":{"b":1}})", "nested"},
        {R"({"a":[1]})", "nested"},
        {R"({"a":1,"a":2})", "comes twice"},
        {R"({"a":01})", "expected ',' or '}'"},
        {R"({"a":1.})", "expected a string, a number"},
        {R"({"a":tru})", "expected a string, a number"},
        {R"({"a":"x)", "without its closing quote"},
        {"{\"a\":\"\t\"}", "control character"},
        {R"({"a":"\q"})", "unknown escape"},
        {R"({"a":"\ud83c"})", "without its low half"},
        {R"({"a":"\udca1"})", "lone low surrogate"},
        {"{\"a\":\"\xC3\"}", "not UTF-8"},
        {R"({"a":1} x)", "unexpected text"},
    };
    for (const auto& c : cases) {
        auto members = parseJsonObjectLine(c.line);
        ASSERT_FALSE(members) << c.line;
        EXPECT_NE(members.status().message().find(c.says), std::string::npos)
            << c.line << " -> " << members.status().message();
    }
}

// Keys of one length whose first and last letters add up alike are still
// told apart, and a repeat among them is found where it is.
TEST(JsonLine, TellsKeysApartThatLookAlike) {
    // For the repeat, the count runs {=1, "ab"=2–5, :1=6–7, ,=8, "ba"=9–12, :2=13–14, ,=15, so the
    // second "ba" opens at character 16.
    EXPECT_TRUE(parseJsonObjectLine(R"({"ab":1,"ba":2,"axb":3,"ayb":4,"":5})"));
    auto repeated = parseJsonObjectLine(R"({"ab":1,"ba":2,"ba":3})");
    ASSERT_FALSE(repeated);
    EXPECT_NE(repeated.status().message().find("the key \"ba\" comes twice at character 16"),
              std::string::npos)
        << repeated.status().message();
    // Two empty keys also count as a repeat.
    EXPECT_FALSE(parseJsonObjectLine(R"({"":1,"":2})"));
}

// Lines as std::getline gives them, but none kept past the limit.
TEST(JsonLine, InputLinesAreReadUpToALimit) {
    // With a limit of 4, a four-byte line is kept and a five-byte one is too long. The last line
    // needs no newline, and the loop stops at the first too-long line.
    struct Case {
        const char* input;
        std::vector<std::string> lines;  // "!" for a line too long
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {"abc"}},
        {"abc\n", {"abc"}},
        {"abcd\n\nx", {"abcd", "", "x"}},
        {"abcde\nx", {"!"}},
        {"ab\nabcdef", {"ab", "!"}},
    };
    for (const auto& c : cases) {
        std::istringstream input(c.input);
        std::vector<std::string> lines;
        std::string line;
        while (true) {
            const LineRead read = readBoundedLine(input, line, 4);
            if (read == LineRead::End) break;
            lines.push_back(read == LineRead::TooLong ? "!" : line);
            if (read == LineRead::TooLong) break;
        }
        EXPECT_EQ(lines, c.lines) << c.input;
    }
}

// Builds a column named "C" of the given type, with every other field left at its default.
jet::Column column(jet::ColumnType type) {
    jet::Column c;
    c.name = "C";
    c.type = type;
    return c;
}

// The block reader gives the lines readBoundedLine gives, also where lines
// run across its blocks and past its first buffer.
TEST(JsonLine, InputLinesAreReadInBlocksAlike) {
    const std::string longLine(3'000'000, 'x');
    const std::string input = "ab\n\n" + longLine + "\n" + std::string(1'048'570, 'y') + "\nz";
    // With a limit of 3,000,000 the long line is kept, while at 2,999,999 it is one byte too long.
    // A limit of 4 stops at the long line. Both readers must agree at each step.
    for (const size_t limit : {size_t{4}, size_t{3'000'000}, size_t{2'999'999}}) {
        std::istringstream expected(input);
        std::istringstream given(input);
        InputLines lines(given, limit);
        std::string want;
        std::span<char> line;
        while (true) {
            const LineRead wanted = readBoundedLine(expected, want, limit);
            const LineRead read = lines.next(line);
            ASSERT_EQ(read, wanted) << limit;
            if (read != LineRead::Line) break;
            EXPECT_EQ(std::string(line.data(), line.size()), want) << limit;
        }
    }
}

// Row after row the values follow each line's keys, whatever their order or
// letter case, and a line's faults are named as columnValues names them.
TEST(JsonRowReader, ReadsRowAfterRowIntoKeptValues) {
    jet::TableDef def;
    def.columns = {column(jet::ColumnType::Text), column(jet::ColumnType::Long),
                   column(jet::ColumnType::Boolean)};
    def.columns[0].name = "Name";
    def.columns[1].name = "Power";
    def.columns[2].name = "Unique";
    // The lambda folds a failure into a single pair keyed "!" holding the message, so successes
    // and failures compare alike.
    JsonRowReader reader(def);
    std::string failed;
    auto read = [&](std::string line) {
        auto values = reader.read(line, failed);
        return values ? **values : jet::ColumnValues{{"!", jet::Value{values.status().message()}}};
    };
    using jet::Value;
    // Values carry the column's own spelling of its name, follow the order of the line's keys, and
    // keep numbers as their text. Columns the line omits are simply absent.
    EXPECT_EQ(
        read(R"({"Name":"a long name of a card\nwith an escape","Power":3})"),
        (jet::ColumnValues{{"Name", Value{std::string("a long name of a card\nwith an escape")}},
                           {"Power", Value{std::string("3")}}}));
    EXPECT_EQ(read(R"({"power":null,"NAME":"b","Unique":true})"),
              (jet::ColumnValues{{"Power", Value{jet::Null{}}},
                                 {"Name", Value{std::string("b")}},
                                 {"Unique", Value{true}}}));
    EXPECT_EQ(read(R"({"Name":"c"})"), (jet::ColumnValues{{"Name", Value{std::string("c")}}}));
    EXPECT_TRUE(failed.empty());

    struct Case {
        const char* line;
        const char* failedColumn;
        const char* says;
    };
    // failed names the key as written, e.g. "power" for the second key matching the same column.
    // In the last case the syntax error beats the unknown "Colour" before it, so a line is parsed
    // whole before keys are matched.
    const Case cases[] = {
        {R"({"Name":"x","Colour":"red"})", "Colour", "no such column"},
        {R"({"Power":1,"power":2})", "power", "given twice"},
        {R"({"Unique":"yes","Colour":1})", "Unique", "true or false"},
        {R"({"Colour":1,"Name":"x",})", "", "expected a key"},
    };
    for (const auto& c : cases) {
        const jet::ColumnValues values = read(c.line);
        ASSERT_EQ(values.size(), 1u) << c.line;
        EXPECT_EQ(values[0].first, "!") << c.line;
        EXPECT_NE(std::get<std::string>(values[0].second).find(c.says), std::string::npos)
            << c.line;
        EXPECT_EQ(failed, c.failedColumn) << c.line;
    }
}

// A key is matched by comparing it with the last line's at its place: keys
// of every length up to past two words that differ in one letter only, in
// any place, each find their own column.
TEST(JsonRowReader, KeysDifferingInOneLetterFindTheirOwnColumns) {
    jet::TableDef def;
    std::vector<std::string> names;
    // For each length from 1 to 18, this adds one name per place of the 'x', then all 'k's: 171 +
    // 18 = 189 columns.
    for (size_t length = 1; length <= 18; ++length) {
        for (size_t place = 0; place < length; ++place) {
            std::string name(length, 'k');
            name[place] = 'x';
            names.push_back(name);
        }
        names.push_back(std::string(length, 'k'));
    }
    for (const auto& name : names) {
        def.columns.push_back(column(jet::ColumnType::Long));
        def.columns.back().name = name;
    }
    JsonRowReader reader(def);
    std::string failed;
    // Each line's key at place 0 differs from the line's before in one letter or in length.
    for (const auto& name : names) {
        std::string line = R"({")" + name + R"(":1})";
        auto values = reader.read(line, failed);
        ASSERT_TRUE(values) << name << ": " << values.status().message();
        EXPECT_EQ((**values)[0].first, name);
        // columnsOfValues holds column indexes, found here as the offset of findColumn's result
        // into def.columns.
        EXPECT_EQ(reader.columnsOfValues()[0],
                  static_cast<size_t>(def.findColumn(name) - def.columns.data()));
    }
}

// Text takes a number's text as is. A DateTime string is read as date and time (1899-12-29
// 06:00:00 gives -1.25), while a bare number is a day count. A GUID stays as text, like Currency.
TEST(ColumnValue, TakesBackEachTypeAsExportWritesIt) {
    using jet::ColumnType;
    using jet::Value;
    struct Case {
        ColumnType type;
        JsonScalar scalar;
        Value want;
    };
    const Case cases[] = {
        {ColumnType::Boolean, {Kind::Bool, "false"}, Value{false}},
        {ColumnType::Text, {Kind::String, "Orsk"}, Value{std::string("Orsk")}},
        {ColumnType::Text, {Kind::Number, "12"}, Value{std::string("12")}},
        {ColumnType::Memo, {Kind::Null, ""}, Value{jet::Null{}}},
        {ColumnType::Single, {Kind::Number, "0.1"}, Value{0.1f}},
        {ColumnType::Double, {Kind::Number, "-1e300"}, Value{-1e300}},
        {ColumnType::DateTime, {Kind::String, "1899-12-29 06:00:00"}, Value{jet::DateTime{-1.25}}},
        {ColumnType::DateTime, {Kind::Number, "-700000"}, Value{jet::DateTime{-700000}}},
        {ColumnType::Ole, {Kind::String, "AAH/"}, Value{jet::Bytes{0x00, 0x01, 0xFF}}},
        // Checked exactly by the engine, which names the column.
        {ColumnType::Currency,
         {Kind::Number, "-922337203685477.5808"},
         Value{std::string("-922337203685477.5808")}},
        {ColumnType::Guid,
         {Kind::String, "{8E39276A-BCA8-4AC4-891E-49911D8438DD}"},
         Value{std::string("{8E39276A-BCA8-4AC4-891E-49911D8438DD}")}},
    };
    for (const auto& c : cases) {
        auto value = columnValue(column(c.type), c.scalar, ValueSource::Json);
        ASSERT_TRUE(value) << c.scalar.text << ": " << value.status().message();
        EXPECT_EQ(*value, c.want) << c.scalar.text;
    }
}

// Messages name the expected form and echo what was given. A quoted number is refused for a Long,
// and 1e39 is past the largest float.
TEST(ColumnValue, RefusesWhatTheColumnCannotTake) {
    using jet::ColumnType;
    struct Case {
        ColumnType type;
        JsonScalar scalar;
        const char* says;
    };
    const Case cases[] = {
        {ColumnType::Boolean, {Kind::Number, "1"}, "expects true or false, not 1"},
        {ColumnType::Text, {Kind::Bool, "true"}, "text in double quotes"},
        {ColumnType::Long, {Kind::String, "12"}, "expects a number, not \"12\""},
        {ColumnType::Single, {Kind::Number, "1e39"}, "out of range for a Single"},
        {ColumnType::Double, {Kind::Number, "1e400"}, "out of range for a Double"},
        {ColumnType::DateTime, {Kind::String, "13/12/2026"}, "YYYY-MM-DD"},
        {ColumnType::Binary, {Kind::String, "not base64!"}, "base64"},
        {ColumnType::Guid, {Kind::Number, "7"}, "GUID"},
    };
    for (const auto& c : cases) {
        auto value = columnValue(column(c.type), c.scalar, ValueSource::Json);
        ASSERT_FALSE(value) << c.scalar.text;
        EXPECT_NE(value.status().message().find(c.says), std::string::npos)
            << value.status().message();
    }
}

// Only lower-case null, true and false are special, and a number must fill the whole word;
// anything else, the empty word included, is a string. parseAssignment splits at the first '=' and
// refuses an empty name or a word without '='.
TEST(ColumnValue, CommandLineWordsReadAsExportWritesThem) {
    struct Case {
        const char* word;
        Kind kind;
    };
    const Case cases[] = {{"null", Kind::Null},     {"true", Kind::Bool},  {"false", Kind::Bool},
                          {"-1.5e3", Kind::Number}, {"12a", Kind::String}, {"", Kind::String},
                          {"True", Kind::String}};
    for (const auto& c : cases) EXPECT_EQ(scalarFromWord(c.word).kind, c.kind) << c.word;
    // A bare word given for a Text column is that text.
    auto text = columnValue(column(jet::ColumnType::Text), scalarFromWord("true"),
                            ValueSource::CommandLine);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, jet::Value{std::string("true")});

    auto split = parseAssignment("Name=a=b");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->column, "Name");
    EXPECT_EQ(split->value.text, "a=b");
    EXPECT_FALSE(parseAssignment("=x"));
    EXPECT_FALSE(parseAssignment("Name"));
}

}  // namespace
}  // namespace jetdb
