// Reading CSV (RFC 4180) as jetdb import takes it: records of fields
// separated by commas, a field in double quotes where it holds a comma, a
// quote (doubled) or a line break. Lines may end with CRLF or LF; a line break
// inside quotes is kept as it stands. A UTF-8 byte order mark at the start
// (spreadsheets write one) is skipped.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "jet/result.h"
#include "tools/jetdb/input_line.h"

namespace jetdb {

struct CsvField {
    std::string text;     // UTF-8, quotes taken off
    bool quoted = false;  // "" is an empty text, an empty unquoted field none
    uint64_t line = 0;    // where the field starts
};

struct CsvRecord {
    // Fields are reused record after record: only the first `count` are this record's.
    std::vector<CsvField> fields;
    size_t count = 0;
    uint64_t line = 0;  // where the record starts
};

class CsvReader {
  public:
    explicit CsvReader(std::istream& input) : input_(input, kMaxInputLineBytes) {}

    // The next record; false at the end of the input (or when it cannot be
    // read: see the stream). InvalidArgument says what is wrong with the text,
    // at line errorLine(), in field errorField() (counted from 0).
    jet::Result<bool> next(CsvRecord& record);

    uint64_t errorLine() const { return errorLine_; }
    size_t errorField() const { return errorField_; }
    // Lines read so far.
    uint64_t lines() const { return lines_; }

  private:
    jet::Status fail(uint64_t line, size_t field, const std::string& what);
    // The next physical line into line_; false at the end of the input.
    jet::Result<bool> readLine(size_t field);

    InputLines input_;
    std::string_view line_;  // in input_'s block
    uint64_t lines_ = 0;

    uint64_t errorLine_ = 0;
    size_t errorField_ = 0;
};

}  // namespace jetdb
