// What an integrity check found: faults (the file contradicts the format or
// itself, and a reader or writer may go wrong on it) and notes (oddities
// that Access itself leaves in sound files). Each issue is one line that
// names the page, table, index or column it concerns.
//
// A badly damaged file can give an issue for every row; the report keeps
// the first kMaxKeptIssues of each severity and counts the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jet/status.h"

namespace jet {

enum class IssueSeverity { Fault, Note };

// What part of the file an issue concerns, so that callers can sort or
// filter issues without parsing their text.
enum class IssueArea {
    File,          // the file as a whole, the catalog, a table definition
    PageOwner,     // which thing a page belongs to, and its type
    PageMap,       // the global usage map and the maps of tables, indexes and columns
    FreeSpace,     // the free-space field of a data page
    RowTable,      // the row location table of a data page
    RowCount,      // the row count a table definition keeps
    Row,           // a row that does not decode
    Overflow,      // overflow headers and the rows they point to
    LongValue,     // memo and OLE values on LVAL pages
    IndexTree,     // the pages of an index B-tree
    IndexEntry,    // an index entry against the row it points to
    Relationship,  // rows against the relationships the database declares
};

struct IntegrityIssue {
    IssueSeverity severity = IssueSeverity::Fault;
    IssueArea area = IssueArea::File;
    std::string text;
};

// How much the check went through, so that a clean report is known not to
// be an empty one.
struct IntegrityCoverage {
    uint64_t pages = 0;
    uint64_t tables = 0;
    uint64_t rows = 0;          // live rows decoded
    uint64_t longValues = 0;    // memo/OLE values stored on LVAL pages
    uint64_t indexes = 0;       // real indexes whose tree was walked
    uint64_t indexEntries = 0;  // leaf entries compared with their rows
};

class IntegrityReport {
  public:
    static constexpr size_t kMaxKeptIssues = 1000;

    void addFault(IssueArea area, std::string text);
    void addNote(IssueArea area, std::string text);
    // A status an engine call returned while checking, as a fault. An I/O
    // error is kept aside as well: it says nothing about the file's content.
    void addFault(IssueArea area, const std::string& context, const Status& status);

    // Faults first, then notes, each in the order they were found.
    std::vector<IntegrityIssue> issues() const;
    const std::vector<IntegrityIssue>& faults() const { return faults_; }
    const std::vector<IntegrityIssue>& notes() const { return notes_; }

    // All faults and notes found, those not kept included.
    size_t faultCount() const { return faultCount_; }
    size_t noteCount() const { return noteCount_; }
    bool isSound() const { return faultCount_ == 0; }

    // The first read of the file that failed, if any.
    const Status& readError() const { return readError_; }

    IntegrityCoverage& coverage() { return coverage_; }
    const IntegrityCoverage& coverage() const { return coverage_; }

  private:
    std::vector<IntegrityIssue> faults_;
    std::vector<IntegrityIssue> notes_;
    size_t faultCount_ = 0;
    size_t noteCount_ = 0;
    Status readError_;
    IntegrityCoverage coverage_;
};

}  // namespace jet
