#include "jet/tables/row_decoder.h"

#include <algorithm>

#include "jet/tables/long_value.h"
#include "jet/tables/value_codec.h"

namespace jet {
namespace {

// A long value cannot hold more bytes than the file, nor more than 30 bits count.
constexpr uint64_t kLongValueLimit = 0x3FFFFFFF;

}  // namespace

RowDecoder::RowDecoder(DatabaseContext& context, const TableDef& def)
    : context_(&context), def_(&def), longValueRows_(context.pages, *context.format) {}

Result<std::vector<RawField>> RowDecoder::split(std::span<const uint8_t> row) const {
    return splitRow(context_->format->version, *def_, row);
}

Status RowDecoder::splitInto(std::span<const uint8_t> row, std::vector<RawField>& fields) const {
    return splitRowInto(context_->format->version, *def_, row, fields);
}

Result<Value> RowDecoder::decode(const Column& column, const RawField& field) const {
    Value value;
    JET_TRY(decodeInto(column, field, value));
    return value;
}

Status RowDecoder::decodeInto(const Column& column, const RawField& field, Value& out) const {
    // One Status, returned as it is: the call runs for every field of every
    // row. Yes/No and absent values, most fields of a card, are set here.
    Status status;
    if (column.type == ColumnType::Boolean) {
        out = field.present;
    } else if (!field.present) {
        out = Null{};
    } else if (column.isLongValue()) {
        status = readLongValueInto(column, field, out);
    } else {
        status = decodeFieldInto(context_->format->version, column, field,
                                 context_->header.codePage, out);
    }
    if (!status) status = status.withContext("column \"" + column.name + "\"");
    return status;
}

Status RowDecoder::readLongValueInto(const Column& column, const RawField& field,
                                     Value& out) const {
    const JetVersion version = context_->format->version;
    const uint16_t codePage = context_->header.codePage;
    if (!field.present) {
        out = Null{};
        return Status::ok();
    }
    const uint64_t fileBytes = uint64_t{context_->pages.pageCount()} * context_->pages.pageSize();
    const auto limit = static_cast<uint32_t>(std::min(kLongValueLimit, fileBytes));
    auto header = parseLongValueHeader(field.bytes);
    if (!header) {
        out = Null{};
        return header.status();
    }
    if (header->storage == LongValueStorage::Inline && header->length <= limit) {
        // Decoded where it lies in the row, without a copy.
        decodeLongValueInto(version, column, field.bytes.subspan(kLongValueHeaderSize), codePage,
                            out);
        return Status::ok();
    }
    if (header->storage == LongValueStorage::SingleRow && header->length <= limit &&
        !header->first.isNull()) {
        // Decoded on its LVAL page, without a copy; anything unusual is left
        // to readLongValue, which names the fault.
        auto row = longValueRows_.row(header->first);
        if (row && row->size() >= header->length) {
            decodeLongValueInto(version, column, row->first(header->length), codePage, out);
            return Status::ok();
        }
    }
    const LongValueRowFetcher fetch = [this](RowId ref) { return longValueRows_.row(ref); };
    auto bytes = readLongValue(field.bytes, fetch, limit);
    if (!bytes) {
        out = Null{};
        return bytes.status();
    }
    decodeLongValueInto(version, column, *bytes, codePage, out);
    return Status::ok();
}

}  // namespace jet
