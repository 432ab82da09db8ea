/*
 * Records, for each page of the file, which use and which owner first claimed it, so the check can
 * find pages with two users. Owners are numbered in the order they are added, with 0 standing for
 * nothing. claim returns an empty string when the claim is accepted and otherwise a fault text
 * naming both users.
 */
#include "jet/check/integrity_check_ledger.h"

#include <utility>

namespace jet {

const char* pageUseName(PageUse use) {
    switch (use) {
        case PageUse::None:
            return "unused page";
        case PageUse::Header:
            return "header page";
        case PageUse::MapRows:
            return "usage-map page";
        case PageUse::MapBitmap:
            return "usage bitmap page";
        case PageUse::TableDefinition:
            return "definition page";
        case PageUse::TableData:
            return "data page";
        case PageUse::IndexPage:
            return "index page";
        case PageUse::LongValues:
            return "long-value page";
    }
    // Reached only for a value outside the enum's cases.
    return "page";
}

PageLedger::PageLedger(uint32_t pageCount) : claims_(pageCount) {
    owners_.push_back({"nothing", {}});  // kNoOwner
}

OwnerId PageLedger::addOwner(std::string name) {
    owners_.push_back({std::move(name), {}});
    return static_cast<OwnerId>(owners_.size() - 1);
}

std::string PageLedger::claim(uint32_t page, PageUse use, OwnerId owner) {
    Claim& claim = claims_[page];
    if (claim.use == PageUse::None) {
        claim = {use, owner};
        owners_[owner].pages.push_back(page);
        return {};
    }
    // A repeat claim of the same use by the same owner is accepted without listing the page twice,
    // and usage-map pages may be shared by owners; on any other conflict the first claim stays.
    if (claim.use == use && (claim.owner == owner || use == PageUse::MapRows)) return {};
    return "page " + std::to_string(page) + " is both the " + pageUseName(use) + " of " +
           owners_[owner].name + " and the " + pageUseName(claim.use) + " of " +
           owners_[claim.owner].name;
}

}  // namespace jet
