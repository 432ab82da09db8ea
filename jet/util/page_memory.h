// Memory for the page images a write holds until it commits. A bulk insert
// holds tens of megabytes of them, each written once: taken from 2 MiB
// blocks the kernel is asked to back with huge pages, they cost a page fault
// per block instead of one per page. A page given back is kept for the next
// one, and once no page is in use the blocks but one go back to the system:
// memory stays bounded by the pages of the largest write in progress.
//
// Only page-sized requests (2 KiB for Jet 3, 4 KiB for Jet 4) come from the
// blocks; any other size, and every request in a build with
// AddressSanitizer (which must see each buffer to check it), goes to
// operator new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace jet {

namespace page_memory {

// Memory for `bytes`; never null (std::bad_alloc as operator new).
void* take(std::size_t bytes);
// Gives back what take(bytes) gave.
void give(void* memory, std::size_t bytes) noexcept;

// What the pool holds now, for tests: blocks taken from the system, and
// page buffers in use.
struct Usage {
    std::size_t blocks = 0;
    std::size_t pagesInUse = 0;
};
Usage usage();
// Whether page-sized requests come from the blocks in this build.
bool poolsPages();

}  // namespace page_memory

// A std::allocator for page images (see above).
template <typename T>
struct PageMemory {
    using value_type = T;

    PageMemory() = default;
    template <typename U>
    PageMemory(const PageMemory<U>&) noexcept {}  // NOLINT: converting, as allocators are

    T* allocate(std::size_t n) { return static_cast<T*>(page_memory::take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { page_memory::give(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const PageMemory<U>&) const noexcept {
        return true;
    }
};

// The bytes of one page as a write holds them.
using PageBytes = std::vector<uint8_t, PageMemory<uint8_t>>;

}  // namespace jet
