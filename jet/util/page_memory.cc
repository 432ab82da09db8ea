#include "jet/util/page_memory.h"

#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define JET_PAGE_MEMORY_POOLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JET_PAGE_MEMORY_POOLED 0
#endif
#endif
#if !defined(JET_PAGE_MEMORY_POOLED) && defined(__linux__)
#define JET_PAGE_MEMORY_POOLED 1
#elif !defined(JET_PAGE_MEMORY_POOLED)
#define JET_PAGE_MEMORY_POOLED 0
#endif

namespace jet::page_memory {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{2} << 20;  // one huge page
constexpr std::size_t kSmallPage = 2048;
constexpr std::size_t kLargePage = 4096;

bool pooled(std::size_t bytes) {
    return JET_PAGE_MEMORY_POOLED && (bytes == kSmallPage || bytes == kLargePage);
}

class Pool {
  public:
    void* take(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        std::vector<void*>& spare = spareOf(bytes);
        void* memory = nullptr;
        if (!spare.empty()) {
            memory = spare.back();
            spare.pop_back();
        } else {
            memory = carve(bytes);
        }
        ++inUse_;
        return memory;
    }

    void give(void* memory, std::size_t bytes) noexcept {
        std::lock_guard lock(mutex_);
        --inUse_;
        if (inUse_ == 0) {
            // The last write let go of its pages: all but one block go back.
            releaseAllButFirst();
            return;
        }
        try {
            spareOf(bytes).push_back(memory);
        } catch (const std::bad_alloc&) {
            // Not kept for reuse; it comes back with its block.
        }
    }

    Usage usage() {
        std::lock_guard lock(mutex_);
        return {blocks_.size(), inUse_};
    }

  private:
    std::vector<void*>& spareOf(std::size_t bytes) {
        return bytes == kSmallPage ? spareSmall_ : spareLarge_;
    }

    // A page's room from the block being cut up, or from a new one.
    void* carve(std::size_t bytes) {
        if (blocks_.empty() || kBlockBytes - carved_ < bytes) {
            blocks_.reserve(blocks_.size() + 1);  // so that a block mapped is never lost
            blocks_.push_back(newBlock());
            carved_ = 0;
        }
        void* memory = static_cast<char*>(blocks_.back()) + carved_;
        carved_ += bytes;
        return memory;
    }

    static void* newBlock() {
#if JET_PAGE_MEMORY_POOLED
        // Twice the size, then trimmed to a block that starts on a 2 MiB
        // boundary, as a huge page must.
        const std::size_t span = 2 * kBlockBytes;
        void* mapped =
            mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kBlockBytes - 1) & ~(kBlockBytes - 1);
        if (aligned > start) munmap(mapped, aligned - start);
        const std::uintptr_t end = start + span;
        if (end > aligned + kBlockBytes) {
            munmap(reinterpret_cast<void*>(aligned + kBlockBytes), end - (aligned + kBlockBytes));
        }
        void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
        (void)madvise(block, kBlockBytes, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
#endif
        return block;
#else
        throw std::bad_alloc();
#endif
    }

    void releaseAllButFirst() noexcept {
#if JET_PAGE_MEMORY_POOLED
        for (std::size_t i = 1; i < blocks_.size(); ++i) munmap(blocks_[i], kBlockBytes);
#endif
        if (blocks_.size() > 1) blocks_.erase(blocks_.begin() + 1, blocks_.end());
        spareSmall_.clear();
        spareLarge_.clear();
        carved_ = 0;
    }

    std::mutex mutex_;
    std::vector<void*> blocks_;  // the last one is being cut up
    std::size_t carved_ = 0;     // of the last block
    std::vector<void*> spareSmall_;
    std::vector<void*> spareLarge_;
    std::size_t inUse_ = 0;
};

Pool& pool() {
    static Pool* const instance = new Pool();  // never destroyed: pages may outlive statics
    return *instance;
}

}  // namespace

void* take(std::size_t bytes) {
    if (!pooled(bytes)) return ::operator new(bytes);
    return pool().take(bytes);
}

void give(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!pooled(bytes)) {
        ::operator delete(memory);
        return;
    }
    pool().give(memory, bytes);
}

Usage usage() {
    return pool().usage();
}

bool poolsPages() {
    return JET_PAGE_MEMORY_POOLED != 0;
}

}  // namespace jet::page_memory
