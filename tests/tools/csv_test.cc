/*
 * Tests CsvReader and the CSV writers appendCsvValue and appendCsvText. readAll drives the reader
 * until it reports the end or an error, and shows quoted fields in brackets, so a quoted empty
 * field is told apart from an absent one. The last test writes texts with appendCsvText and reads
 * them back through CsvReader, so writer and reader must agree on quoting.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/jetdb/csv_reader.h"
#include "tools/jetdb/csv_value.h"

namespace jetdb {
namespace {

// A field as the tests write it: its text, in brackets when it was quoted.
std::string shown(const CsvField& field) {
    return field.quoted ? "[" + field.text + "]" : field.text;
}

struct ReadResult {
    std::vector<std::vector<std::string>> records;
    std::vector<uint64_t> lines;  // where each record starts
    std::string error;            // "line L field F: message" of the first error
};

// next yields either an error status or a bool saying whether a record was read. On error,
// errorLine and errorField locate it, and the records read before it are kept.
ReadResult readAll(const std::string& text) {
    std::istringstream input(text);
    CsvReader reader(input);
    CsvRecord record;
    ReadResult result;
    while (true) {
        auto more = reader.next(record);
        if (!more) {
            result.error = "line " + std::to_string(reader.errorLine()) + " field " +
                           std::to_string(reader.errorField()) + ": " + more.status().message();
            return result;
        }
        if (!*more) return result;
        std::vector<std::string> fields;
        // Only the first count entries of fields are read, since count gives the record's width.
        for (size_t i = 0; i < record.count; ++i) fields.push_back(shown(record.fields[i]));
        result.records.push_back(fields);
        result.lines.push_back(record.line);
    }
}

using Records = std::vector<std::vector<std::string>>;

TEST(CsvReader, ReadsRecordsAsRfc4180WritesThem) {
    struct Case {
        std::string text;
        Records records;
        std::vector<uint64_t> lines;
    };
    const Case cases[] = {
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},  // LF, no line end at the end
        {"\"x,1\",\"say \"\"hi\"\"\"\r\n", {{"[x,1]", "[say \"hi\"]"}}, {1}},
        // A line break inside quotes is kept as written, CRLF or LF.
        {"\"one\r\ntwo\nthree\",4\r\nnext\r\n", {{"[one\r\ntwo\nthree]", "4"}, {"next"}}, {1, 4}},
        {",\"\",x,\r\n", {{"", "[]", "x", ""}}, {1}},  // empty fields: none, "", none
        {"\r\n\n", {{""}, {""}}, {1, 2}},              // blank lines: one empty field each
        {"\xEF\xBB\xBFname\r\n", {{"name"}}, {1}},     // a byte order mark skipped
        {" a b ,\t\r\n", {{" a b ", "\t"}}, {1}},      // spaces are part of a field
        {"x\ry,z\r\n", {{"x\ry", "z"}}, {1}},          // a lone CR is text
        {"h\xC3\xA4\xF0\x9F\x82\xA1\r\n", {{"h\xC3\xA4\xF0\x9F\x82\xA1"}}, {1}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        const ReadResult result = readAll(c.text);
        EXPECT_EQ(result.error, "") << c.text;
        EXPECT_EQ(result.records, c.records) << c.text;
        EXPECT_EQ(result.lines, c.lines) << c.text;
    }
}

TEST(CsvReader, RefusesWhatIsNotCsvNamingLineAndField) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"a,b\r\n1,\"two\r\nthree\r\n", "line 2 field 1: a quoted field without its closing quote"},
        {"a,b\r\n1,2\"3\r\n", "line 2 field 1: a quote inside a field that does not start"},
        {"a,b\r\n\"1\"x,2\r\n", "line 2 field 0: text after the closing quote"},
        {"a\r\n\"x\r\n\xFF\",\r\n", "line 2 field 0: bytes that are not UTF-8"},
        {"a,\xC3\r\n", "line 1 field 1: bytes that are not UTF-8"},
    };
    for (const auto& c : cases) {
        const ReadResult result = readAll(c.text);
        // Only the expected prefix is compared, so text after it in a message is free.
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << c.text;
    }
}

// Text is quoted only when empty or holding a comma, quote or line break, with inner quotes
// doubled. Null is an unquoted empty field, unlike an empty string. Currency has four decimals
// (-123400 gives -12.3400). A Numeric scale of 2 puts 12345 as 123.45. GUID bytes 0 to 3 are
// written reversed, as 03020100, and binary is base64.
TEST(CsvValue, WritesTheExportFormsQuotedWhereNeeded) {
    jet::Guid guid{};
    for (size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = static_cast<uint8_t>(i);
    struct Case {
        jet::Value value;
        std::string field;
    };
    const Case cases[] = {
        {jet::Null{}, ""},
        {std::string(), "\"\""},
        {std::string("plain text"), "plain text"},
        {std::string("a,b"), "\"a,b\""},
        {std::string("say \"hi\""), "\"say \"\"hi\"\"\""},
        {std::string("two\r\nlines\n"), "\"two\r\nlines\n\""},
        {std::string("bad \xFF byte"), "bad \xEF\xBF\xBD byte"},
        {true, "true"},
        {uint8_t{255}, "255"},
        {int16_t{-32768}, "-32768"},
        {int32_t{7}, "7"},
        {1.1f, "1.1"},
        {-2.5e-300, "-2.5e-300"},
        {jet::Currency{-123400}, "-12.3400"},
        {jet::Numeric{false, 12345, 18, 2}, "123.45"},
        {jet::DateTime{29932.5}, "1981-12-12 12:00:00"},
        {jet::DateTime{1e7}, "1e+07"},  // outside the years 100-9999: its day count
        {guid, "{03020100-0504-0706-0809-0A0B0C0D0E0F}"},
        {jet::Bytes{0x00, 0x01, 0x02, 0xff}, "AAEC/w=="},
        {jet::Bytes{}, "\"\""},
    };
    // One scratch string is passed to every call; the status each call returns is ignored here.
    std::string scratch;
    for (const auto& c : cases) {
        std::string out;
        (void)appendCsvValue(out, c.value, scratch);
        EXPECT_EQ(out, c.field);
    }
}

// Every text written reads back as itself, whatever it holds.
TEST(CsvValue, ReadsBackWhatItWrites) {
    const std::vector<std::string> texts = {"",   ",",    "\"",  "\"\"", "a\r\nb",
                                            "\r", "\n\n", " x ", "null", "\xC3\xA4"};
    std::string line;
    // All texts go into one record, so a comma, quote or line break inside one must not split it.
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) line += ',';
        appendCsvText(line, texts[i]);
    }
    std::istringstream input(line + "\r\n");
    CsvReader reader(input);
    CsvRecord record;
    auto more = reader.next(record);
    ASSERT_TRUE(more && *more) << (more ? "" : more.status().message());
    ASSERT_EQ(record.count, texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(record.fields[i].text, texts[i]);
        // An empty text must come back quoted, keeping it apart from the unquoted empty field Null
        // is written as.
        EXPECT_TRUE(record.fields[i].quoted || !texts[i].empty());
    }
}

}  // namespace
}  // namespace jetdb
