// One index of one table, for the integrity check. Its B-tree must be well
// formed: every page in the index's map and in no other, entries in order,
// each intermediate entry equal to the last entry below it, leaves linked
// both ways in order, free space as stored. And its entries must match the
// rows: one entry per live row (none for an all-NULL key in an index that
// ignores nulls), each with the key its row's values give, and no key twice
// in a unique index.
//
// Where the engine cannot build the index's keys (Numeric or Memo columns,
// Jet 4 descending text, another sort order), the keys go unverified, with
// a note, and only the one-entry-per-row rule is checked.
#pragma once

#include <memory>
#include <vector>

#include "jet/check/integrity_check_state.h"
#include "jet/cursor.h"
#include "jet/value.h"

namespace jet {

class IndexChecker {
  public:
    IndexChecker(CheckState& state, size_t tableIndex, size_t realNumber);
    ~IndexChecker();
    IndexChecker(IndexChecker&&) noexcept;
    IndexChecker& operator=(IndexChecker&&) = delete;

    // Each live row of the table, as checkTableRows hands them out.
    void addRow(RowId id, const std::vector<Value>* values);
    // Walks the tree and compares its entries with the rows'.
    void finish();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jet
