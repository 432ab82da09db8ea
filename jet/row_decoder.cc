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
        JET_ASSIGN(auto bytes, readLongValue(field.bytes, fetchLval_, limit));
        return decodeLongValue(version, column, bytes, codePage);
    }();
    if (!value) return value.status().withContext("column \"" + column.name + "\"");
    return value;
}

}  // namespace jet
