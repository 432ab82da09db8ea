/*
 * Counts every fault and note but keeps only the first kMaxKeptIssues of each, so a badly damaged
 * file cannot grow the lists without bound.
 */
#include "jet/check/integrity_check_report.h"

#include <utility>

namespace jet {

void IntegrityReport::addFault(IssueArea area, std::string text) {
    ++faultCount_;
    if (faults_.size() < kMaxKeptIssues) {
        faults_.push_back({IssueSeverity::Fault, area, std::move(text)});
    }
}

void IntegrityReport::addNote(IssueArea area, std::string text) {
    ++noteCount_;
    if (notes_.size() < kMaxKeptIssues) {
        notes_.push_back({IssueSeverity::Note, area, std::move(text)});
    }
}

void IntegrityReport::addFault(IssueArea area, const std::string& context, const Status& status) {
    // Only the first I/O error is kept aside; later ones still become faults. An empty context
    // leaves the status message bare.
    if (status.code() == Status::Code::IOError && readError_.isOk()) readError_ = status;
    addFault(area, context.empty() ? status.message() : context + ": " + status.message());
}

std::vector<IntegrityIssue> IntegrityReport::issues() const {
    std::vector<IntegrityIssue> all = faults_;
    all.insert(all.end(), notes_.begin(), notes_.end());
    return all;
}

}  // namespace jet
