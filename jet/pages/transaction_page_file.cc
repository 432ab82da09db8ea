/*
 * Adapts a write's TransactionPages to the File interface, so that a PageCache built on it reads
 * pages as the transaction has changed them. Each read copies one whole, page-aligned page out of
 * TransactionPages; every call that would change the file is refused, and sync has nothing to do.
 */
#include "jet/pages/transaction_page_file.h"

#include <algorithm>

namespace jet {
namespace {

class TransactionPageFile final : public File {
  public:
    TransactionPageFile(TransactionPages& pages, std::string name)
        : pages_(pages), name_(std::move(name)) {}

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        const uint64_t pageSize = pages_.pageSize();
        // Only whole pages at page-aligned offsets are served; a read of any other size or offset
        // is refused, not assembled from parts of pages.
        if (offset % pageSize != 0 || out.size() != pageSize) {
            return Status::invalidArgument(name_ + ": a transaction's pages are read whole");
        }
        const uint64_t page = offset / pageSize;
        if (page >= pages_.pageCount()) {
            return Status::corruption(name_ + ": page " + std::to_string(page) +
                                      " lies beyond the end of the file");
        }
        JET_ASSIGN(auto bytes, pages_.read(static_cast<uint32_t>(page)));
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return Status::ok();
    }
    Status writeAt(uint64_t, std::span<const uint8_t>) override { return readOnly(); }
    Status sync() override { return Status::ok(); }
    // Widened to 64 bits before the multiply: 1,048,576 pages of 4096 bytes make 4 GiB, which
    // would wrap to 0 in 32 bits.
    Result<uint64_t> size() override { return uint64_t{pages_.pageCount()} * pages_.pageSize(); }
    Status truncate(uint64_t) override { return readOnly(); }
    const std::string& name() const override { return name_; }

  private:
    Status readOnly() const {
        return Status::invalidArgument(name_ + ": a transaction's view of the pages is read-only");
    }

    TransactionPages& pages_;
    std::string name_;
};

}  // namespace

std::unique_ptr<File> makeTransactionPageFile(TransactionPages& pages, std::string name) {
    return std::make_unique<TransactionPageFile>(pages, std::move(name));
}

}  // namespace jet
