// What every reader of one open database shares: its pages, its format and
// its header. The database and each cursor hold it by shared_ptr, so a cursor
// stays usable if the Database object goes first.
#pragma once

#include <memory>
#include <string>

#include "jet/database_header.h"
#include "jet/format.h"
#include "jet/page_cache.h"

namespace jet {

struct DatabaseContext {
    DatabaseContext(std::unique_ptr<File> file, const DatabaseHeader& fileHeader, size_t cachePages)
        : header(fileHeader),
          format(&formatFor(fileHeader.version)),
          pages(std::move(file), format->pageSize, fileHeader.pageCount, cachePages) {}

    const std::string& fileName() const { return pages.fileName(); }

    DatabaseHeader header;
    const Format* format;
    PageCache pages;
};

}  // namespace jet
