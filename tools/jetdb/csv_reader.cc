/*
 * Splits CSV input into records: next takes one physical line through readLine, walks it field by
 * field, and when a quoted field runs past a line end it pulls further lines into that same field.
 * line_ views input_'s block, so it is only good until the next readLine. Each error goes through
 * fail, which stores the line and field that errorLine and errorField report before returning
 * InvalidArgument.
 */
#include "tools/jetdb/csv_reader.h"

#include "jet/codec/utf8.h"
#include "tools/jetdb/input_line.h"

namespace jetdb {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

jet::Status CsvReader::fail(uint64_t line, size_t field, const std::string& what) {
    errorLine_ = line;
    errorField_ = field;
    return jet::Status::invalidArgument(what);
}

jet::Result<bool> CsvReader::readLine(size_t field) {
    std::span<char> line;
    const LineRead read = input_.next(line);
    if (read == LineRead::End) return false;
    line_ = {line.data(), line.size()};
    ++lines_;
    // A line that is too long still sets line_ and is counted, so the error names its own line
    // number.
    if (read == LineRead::TooLong) return fail(lines_, field, lineTooLong());
    return true;
}

jet::Result<bool> CsvReader::next(CsvRecord& record) {
    JET_ASSIGN(bool more, readLine(0));
    if (!more) return false;
    // Only the first line is checked, so these bytes later in the input stay in a field's text.
    if (lines_ == 1 && line_.starts_with(kByteOrderMark))
        line_.remove_prefix(kByteOrderMark.size());
    record.line = lines_;
    record.count = 0;
    size_t at = 0;
    while (true) {
        // One field from `at`, which is at its first character.
        if (record.count == record.fields.size()) record.fields.emplace_back();
        CsvField& field = record.fields[record.count];
        const size_t number = record.count++;
        field.text.clear();
        field.line = lines_;
        // A field is quoted only when its very first character is a quote; `x"a"` is unquoted and
        // fails at the quote below.
        field.quoted = at < line_.size() && line_[at] == '"';
        if (field.quoted) {
            ++at;
            while (true) {
                const size_t quote = line_.find('"', at);
                if (quote == std::string_view::npos) {
                    // The line break is part of the field: the field goes on.
                    field.text.append(line_.substr(at));
                    field.text += '\n';
                    // The limit bounds the whole multi-line field as it grows, not just the
                    // current line.
                    if (field.text.size() > kMaxInputLineBytes) {
                        return fail(lines_, number, lineTooLong());
                    }
                    JET_ASSIGN(bool goesOn, readLine(number));
                    if (!goesOn) {
                        // Drops the '\n' added for a line that never came; the error names
                        // field.line, where the field started.
                        field.text.pop_back();
                        return fail(field.line, number, "a quoted field without its closing quote");
                    }
                    at = 0;
                    continue;
                }
                field.text.append(line_.substr(at, quote - at));
                at = quote + 1;
                // For `"a""b"` the first quote found ends `a`, the next character is a quote, so
                // one '"' is kept and the scan goes on to give `a"b`.
                if (at < line_.size() && line_[at] == '"') {  // a doubled quote
                    field.text += '"';
                    ++at;
                    continue;
                }
                break;
            }
            // After the closing quote only the line end, a lone '\r' of a CRLF end, or a comma may
            // follow.
            const bool lineEnds =
                at == line_.size() || (at + 1 == line_.size() && line_[at] == '\r');
            if (!lineEnds && line_[at] != ',') {
                return fail(lines_, number, "text after the closing quote of a field");
            }
        } else {
            size_t end = line_.find_first_of(",\"", at);
            if (end != std::string_view::npos && line_[end] == '"') {
                return fail(lines_, number,
                            "a quote inside a field that does not start with one (a field "
                            "holding quotes must be in quotes, each quote doubled)");
            }
            if (end == std::string_view::npos) {
                end = line_.size();
                if (end > at && line_[end - 1] == '\r') --end;  // a CRLF line end
            }
            field.text.assign(line_.substr(at, end - at));
            at = end;
        }
        // Checked after unquoting, so a multi-line field is checked as a whole and the error names
        // the line it starts on.
        if (jet::utf8::firstInvalidByte(field.text) != std::string::npos) {
            return fail(field.line, number, "bytes that are not UTF-8");
        }
        // A trailing comma starts one more field: `a,` gives two fields, the second empty and
        // unquoted.
        if (at < line_.size() && line_[at] == ',') {
            ++at;
            continue;
        }
        return true;
    }
}

}  // namespace jetdb
