/*
 * Without a --format option JSON Lines is chosen; names are compared exactly, so `CSV` is a usage
 * error.
 */
#include "tools/jetdb/data_format.h"

namespace jetdb {

jet::Result<DataFormat> readFormat(const Invocation& invocation) {
    const auto name = invocation.optionValue("--format");
    if (!name || *name == "jsonl") return DataFormat::JsonLines;
    if (*name == "csv") return DataFormat::Csv;
    return jet::Status::invalidArgument("unknown format '" + *name + "': use jsonl or csv");
}

}  // namespace jetdb
