// One page of the file as read, shared between the cache and whoever reads
// it. A PageRef keeps its page alive after the cache has let it go, so a
// cursor's current row stays valid however small the cache is.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace jet {

class Page {
  public:
    Page(uint32_t number, std::vector<uint8_t> bytes) : number_(number), bytes_(std::move(bytes)) {}

    uint32_t number() const { return number_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }
    uint8_t type() const { return bytes_.empty() ? 0 : bytes_[0]; }

  private:
    uint32_t number_;
    std::vector<uint8_t> bytes_;
};

using PageRef = std::shared_ptr<const Page>;

}  // namespace jet
