// The integrity check's account of who uses each page of the file: the
// header, the usage-map pages, and each table's definition, data pages,
// index pages and long-value pages. Every page may have one user; only the
// pages that hold usage-map rows are shared, by every map stored on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

enum class PageUse : uint8_t {
    None,
    Header,           // page 0
    MapRows,          // a data page holding usage-map rows (page 1 among them)
    MapBitmap,        // a type-0x05 bitmap page of a reference usage map
    TableDefinition,  // a page of a table definition's chain
    TableData,        // a data page listed in a table's owned-pages map
    IndexPage,        // a page listed in an index's map
    LongValues,       // an LVAL page listed in a memo/OLE column's map
};

const char* pageUseName(PageUse use);

using OwnerId = uint32_t;
inline constexpr OwnerId kNoOwner = 0;

class PageLedger {
  public:
    explicit PageLedger(uint32_t pageCount);

    uint32_t pageCount() const { return static_cast<uint32_t>(claims_.size()); }

    // A user of pages, named for messages: table "Cards", index "Name" of table "Cards".
    OwnerId addOwner(std::string name);
    const std::string& ownerName(OwnerId owner) const { return owners_[owner].name; }

    // Records that `owner` uses `page` as `use`. Returns an empty string when
    // that is consistent with what is recorded, else a sentence saying who
    // else uses the page (the page keeps its first user).
    std::string claim(uint32_t page, PageUse use, OwnerId owner);

    PageUse use(uint32_t page) const { return claims_[page].use; }
    OwnerId owner(uint32_t page) const { return claims_[page].owner; }
    bool isUsedBy(uint32_t page, PageUse use, OwnerId owner) const {
        return page < claims_.size() && claims_[page].use == use && claims_[page].owner == owner;
    }
    // The pages an owner has claimed, ascending when claimed in that order.
    const std::vector<uint32_t>& pagesOf(OwnerId owner) const { return owners_[owner].pages; }

  private:
    struct Claim {
        PageUse use = PageUse::None;
        OwnerId owner = kNoOwner;
    };
    struct Owner {
        std::string name;
        std::vector<uint32_t> pages;
    };

    std::vector<Claim> claims_;
    std::vector<Owner> owners_;
};

}  // namespace jet
