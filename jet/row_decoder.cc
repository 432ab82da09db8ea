#include "jet/row_decoder.h"

#include <algorithm>

#include "jet/long_value.h"
#include "jet/lval_fetcher.h"
#include "jet/value_codec.h"

namespace jet {
namespace {

// A long value cannot hold more bytes than the file, nor more than 30 bits count.
constexpr uint64_t kLongValueLimit = 0x3FFFFFFF;

}  // namespace

RowDecoder::RowDecoder(DatabaseContext& context, const TableDef& def)
    : context_(&context),
      def_(&def),
      fetchLval_(makeLvalRowFetcher(context.pages, *context.format)) {}

Result<std::vector<RawField>> RowDecoder::split(std::span<const uint8_t> row) const {
    return splitRow(context_->format->version, *def_, row);
}

Result<Value> RowDecoder::decode(const Column& column, const RawField& field) const {
    const JetVersion version = context_->format->version;
    const uint16_t codePage = context_->header.codePage;
    Result<Value> value = [&]() -> Result<Value> {
        if (!column.isLongValue()) return decodeField(version, column, field, codePage);
        if (!field.present) return Value(Null{});
        uint64_t fileBytes = uint64_t{context_->pages.pageCount()} * context_->pages.pageSize();
        auto limit = static_cast<uint32_t>(std::min(kLongValueLimit, fileBytes));
        JET_ASSIGN(const LongValueHeader header, parseLongValueHeader(field.bytes));
        if (header.storage == LongValueStorage::Inline && header.length <= limit) {
            // Decoded where it lies in the row, without a copy.
            return decodeLongValue(version, column, field.bytes.subspan(kLongValueHeaderSize),
                                   codePage);
        }
        if (header.storage == LongValueStorage::SingleRow && header.length <= limit &&
            !header.first.isNull()) {
            // Decoded on its LVAL page, without a copy; anything unusual is
            // left to readLongValue, which names the fault.
            auto row = fetchLval_(header.first);
            if (row && row->size() >= header.length) {
                return decodeLongValue(version, column, row->first(header.length), codePage);
            }
        }
        JET_ASSIGN(auto bytes, readLongValue(field.bytes, fetchLval_, limit));
        return decodeLongValue(version, column, bytes, codePage);
    }();
    if (!value) return value.status().withContext("column \"" + column.name + "\"");
    return value;
}

}  // namespace jet
