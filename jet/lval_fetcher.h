// The engine's LvalRowFetcher: finds the rows of memo and OLE values on LVAL
// pages through the page cache, checking each page and slot.
#pragma once

#include "jet/format.h"
#include "jet/long_value.h"
#include "jet/page_cache.h"

namespace jet {

// The fetcher keeps the page of the row it returned last alive, so its span
// stays valid until the next call. The cache must outlive the fetcher.
LvalRowFetcher makeLvalRowFetcher(PageCache& cache, const Format& format);

}  // namespace jet
