// The formats import and export speak, chosen by --format: JSON Lines (the
// default) or CSV.
#pragma once

#include "jet/result.h"
#include "tools/jetdb/command.h"

namespace jetdb {

enum class DataFormat { JsonLines, Csv };

// The --format option's value; InvalidArgument names the formats there are.
jet::Result<DataFormat> readFormat(const Invocation& invocation);

}  // namespace jetdb
