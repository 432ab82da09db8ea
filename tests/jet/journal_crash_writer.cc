// Started and killed by the journal's kill test: puts back what the last
// kill left half done, then commits the workload's transactions on the file,
// one after another, until it is killed (or a time limit passes, so that a
// test that died first leaves no writer behind).
//
//   journal_crash_writer FILE PAGE_SIZE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jet/file_system.h"
#include "jet/journal/journal.h"
#include "jet/journal/pager.h"
#include "tests/support/journal_workload.h"

namespace {

int fail(const jet::Status& status) {
    std::fprintf(stderr, "journal_crash_writer: %s\n", status.message().c_str());
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: journal_crash_writer FILE PAGE_SIZE\n");
        return 2;
    }
    const std::string path = argv[1];
    const auto pageSize = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    jet::FileSystem& fs = jet::posixFileSystem();

    auto recovered = jet::recoverIfNeeded(fs, path);
    if (!recovered) return fail(recovered.status());
    auto file = fs.openFile(path, jet::OpenMode::ReadWrite);
    if (!file) return fail(file.status());
    auto pager = jet::Pager::create(fs, **file, path, pageSize);
    if (!pager) return fail(pager.status());

    testsupport::Bytes first(pageSize);
    if (jet::Status read = (*file)->readAt(0, first); !read) return fail(read);
    uint64_t step = testsupport::workloadStepOf(first);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        ++step;
        auto tx = (*pager)->begin();
        if (!tx) return fail(tx.status());
        for (const auto& write : testsupport::workloadStep(step, tx->pageCount(), pageSize)) {
            jet::Status status = write.page < tx->pageCount()
                                     ? tx->write(write.page, write.bytes)
                                     : tx->appendPage(write.bytes).status();
            if (!status) return fail(status);
        }
        if (jet::Status committed = tx->commit(); !committed) return fail(committed);
    }
    return 0;
}
