/*
 * Two sources of import rows sit behind RowSource and share InputRows for message prefixes and for
 * telling a clean end from a failed read. JsonLineRows takes lines from InputLines, skips blank
 * ones and parses each with JsonRowReader. CsvRows reads the header on its first next(), maps each
 * header field to a table column, then converts every field by its column's type. Both then try
 * the optional preparer and keep the plain values only when preparing is not possible.
 */
#include "tools/jetdb/import_rows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/jetdb/column_value.h"
#include "tools/jetdb/csv_reader.h"
#include "tools/jetdb/input_line.h"
#include "tools/jetdb/json_line.h"
#include "tools/jetdb/json_row_reader.h"

namespace jetdb {

namespace {

// An empty line counts as blank too, since find_first_not_of then returns npos.
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// What both forms share: the input's name in messages, and the check that
// the end of the rows is the end of the input, not a failed read.
class InputRows : public RowSource {
  protected:
    InputRows(std::istream& input, std::string inputName)
        : input_(input), inputName_(std::move(inputName)) {}

    std::string where(uint64_t line) const {
        return inputName_ + " line " + std::to_string(line) + ": ";
    }

    // Fills `fault` and returns Fault, so a caller can stop the rows in one return statement.
    RowStep fault(RowFault& fault, std::string column, std::string message) const {
        fault.column = std::move(column);
        fault.message = std::move(message);
        return RowStep::Fault;
    }

    // A stream that is merely at its end returns End; only badbit turns the end into a fault, with
    // errno's text and the count of lines read so far.
    RowStep end(RowFault& fault, uint64_t linesRead) const {
        if (!input_.bad()) return RowStep::End;
        return this->fault(fault, {},
                           "cannot read " + inputName_ + " after line " +
                               std::to_string(linesRead) + ": " + std::strerror(errno));
    }

    std::istream& input_;
    std::string inputName_;
};

class JsonLineRows final : public InputRows {
  public:
    JsonLineRows(std::istream& input, std::string inputName, const jet::TableDef& def,
                 const jet::RowPreparer* preparer)
        : InputRows(input, std::move(inputName)),
          lines_(input, kMaxInputLineBytes),
          rows_(def),
          preparer_(preparer) {}

    // Blank lines are skipped but still counted, so linesRead_ stays the input's own line number.
    // A line past the limit stops the rows at once.
    RowStep next(ImportRow& row, RowFault& fault) override {
        std::span<char> line;
        while (true) {
            const LineRead read = lines_.next(line);
            if (read == LineRead::End) return end(fault, linesRead_);
            ++linesRead_;
            if (read == LineRead::TooLong) {
                return this->fault(fault, {}, where(linesRead_) + lineTooLong());
            }
            if (!isBlank({line.data(), line.size()})) break;
        }
        // The reader parses the line where it lies, and on failure column_ names the column at
        // fault.
        auto values = rows_.read(line, column_);
        if (!values) {
            return this->fault(fault, column_, where(linesRead_) + values.status().message());
        }
        // When preparing fails, isPrepared stays false and the values are copied instead, so the
        // insert can report its own message; a prepared row leaves row.values as they were.
        row.isPrepared =
            preparer_ != nullptr &&
            preparer_
                ->prepareMatched(**values, rows_.columnsOfValues(), row.prepared, row.withImage)
                .isOk();
        if (!row.isPrepared) row.values = **values;
        row.line = linesRead_;
        row.bytes = line.size();
        return RowStep::Row;
    }

  private:
    InputLines lines_;
    JsonRowReader rows_;
    const jet::RowPreparer* preparer_;
    std::string column_;
    uint64_t linesRead_ = 0;
};

// The header line names the columns; each field is typed by its column
// (see scalarForColumn) and converted as a JSON value would be.
class CsvRows final : public InputRows {
  public:
    CsvRows(std::istream& input, std::string inputName, const jet::TableDef& def,
            const jet::RowPreparer* preparer)
        : InputRows(input, std::move(inputName)), def_(def), preparer_(preparer), reader_(input) {}

    // The header is read only on the first call; input with no header line ends here with End.
    RowStep next(ImportRow& row, RowFault& fault) override {
        if (!headerRead_) {
            headerRead_ = true;
            if (RowStep header = readHeader(fault); header != RowStep::Row) return header;
        }
        while (true) {
            auto more = reader_.next(record_);
            if (!more) return readError(more.status(), fault);
            if (!*more) return end(fault, reader_.lines());
            const CsvField& first = record_.fields[0];
            // A blank line: no row, unless the one column's empty field is the row.
            if (record_.count == 1 && columns_.size() != 1 && first.text.empty() && !first.quoted) {
                continue;
            }
            break;
        }
        const uint64_t line = record_.line;
        // With a three-column header, a two-field record names column 3 ("2 fields, the header
        // 3"), while a four-field record reports "field 4 has no column".
        if (record_.count != columns_.size()) {
            const std::string at = where(line);
            const std::string counts = std::to_string(record_.count) + " fields, the header " +
                                       std::to_string(columns_.size());
            if (record_.count < columns_.size()) {
                return this->fault(fault, columns_[record_.count]->name,
                                   at + "the row ends before this column (" + counts + ")");
            }
            return this->fault(fault, {},
                               at + "field " + std::to_string(columns_.size() + 1) +
                                   " has no column in the header (" + counts + ")");
        }
        // The name/value pairs are rebuilt only when their count differs, which in practice means
        // the first row; later rows overwrite each value by index.
        if (row.values.size() != columns_.size()) {
            row.values.clear();
            for (const jet::Column* column : columns_) {
                row.values.emplace_back(column->name, jet::Null{});
            }
        }
        size_t bytes = 0;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const CsvField& field = record_.fields[i];
            const jet::Column& column = *columns_[i];
            // The byte count is the field's text plus one byte for its separator or line end.
            bytes += field.text.size() + 1;
            // An empty field is no value; "" is an empty text.
            const JsonScalarView scalar = field.text.empty() && !field.quoted
                                              ? JsonScalarView{}
                                              : scalarForColumn(column, field.text);
            // A conversion failure names the column and uses the field's own line rather than the
            // record's.
            if (auto status =
                    assignColumnValue(column, scalar, ValueSource::Json, row.values[i].second);
                !status) {
                return this->fault(fault, column.name, where(field.line) + status.message());
            }
        }
        // positions_ tells the preparer where each value sits in the table, since the header may
        // list columns in any order or leave some out.
        row.isPrepared =
            preparer_ != nullptr &&
            preparer_->prepareMatched(row.values, positions_, row.prepared, row.withImage).isOk();
        row.line = line;
        row.bytes = bytes;
        return RowStep::Row;
    }

  private:
    // When the failing field is beyond the known columns, as during the header itself, the fault
    // names no column.
    RowStep readError(const jet::Status& status, RowFault& fault) {
        const size_t field = reader_.errorField();
        return this->fault(fault, field < columns_.size() ? columns_[field]->name : std::string(),
                           where(reader_.errorLine()) + status.message());
    }

    // Row when the header names the columns; End for no input at all.
    RowStep readHeader(RowFault& fault) {
        // An empty input ends with End rather than a fault, because of the check made in end().
        auto header = reader_.next(record_);
        if (!header) return readError(header.status(), fault);
        if (!*header) return end(fault, reader_.lines());
        for (size_t i = 0; i < record_.count; ++i) {
            const std::string& name = record_.fields[i].text;
            const jet::Column* column = def_.findColumn(name);
            // The empty name is checked before the lookup result, so it gets its own message and
            // not "no such column".
            if (name.empty()) {
                return this->fault(fault, {},
                                   where(record_.line) + "field " + std::to_string(i + 1) +
                                       " of the header names no column");
            }
            if (column == nullptr) {
                return this->fault(fault, name,
                                   where(record_.line) + "the table has no such column");
            }
            // Duplicates are found by comparing column pointers. positions_ is derived from the
            // pointer's offset into def_.columns, which assumes findColumn returns an element of
            // that vector.
            if (std::find(columns_.begin(), columns_.end(), column) != columns_.end()) {
                return this->fault(fault, name, where(record_.line) + "the column is given twice");
            }
            columns_.push_back(column);
            positions_.push_back(static_cast<size_t>(column - def_.columns.data()));
        }
        return RowStep::Row;
    }

    const jet::TableDef& def_;
    const jet::RowPreparer* preparer_;
    CsvReader reader_;
    CsvRecord record_;
    std::vector<const jet::Column*> columns_;
    std::vector<size_t> positions_;  // of columns_ in def.columns
    bool headerRead_ = false;
};

}  // namespace

// The caller sees only RowSource, so JSON Lines and CSV input are read through the same next()
// loop.
std::unique_ptr<RowSource> jsonLineRows(std::istream& input, std::string inputName,
                                        const jet::TableDef& def,
                                        const jet::RowPreparer* preparer) {
    return std::make_unique<JsonLineRows>(input, std::move(inputName), def, preparer);
}

std::unique_ptr<RowSource> csvRows(std::istream& input, std::string inputName,
                                   const jet::TableDef& def, const jet::RowPreparer* preparer) {
    return std::make_unique<CsvRows>(input, std::move(inputName), def, preparer);
}

}  // namespace jetdb
