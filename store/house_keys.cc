/*
 * Holds the twelve house keys in one fixed array, and both functions return views into it. The
 * emblem view is the first ten entries, which holds only while the two houses without an emblem
 * stay last.
 */
#include "store/house_keys.h"

#include <array>
#include <cstddef>

namespace store {
namespace {

constexpr std::array<std::string_view, 12> kHouseKeys{
    "Orsk",    "Kevrin",     "Sorvane", "Brauth",     "Velisk", "OttersLancers",
    "AshStag", "StormHeron", "Otter",   "IronMantis", "Core",   "Horde",
};
constexpr std::size_t kHousesWithEmblem = 10;

}  // namespace

std::span<const std::string_view> houseKeys() {
    return kHouseKeys;
}

std::span<const std::string_view> emblemHouseKeys() {
    return std::span<const std::string_view>(kHouseKeys).first(kHousesWithEmblem);
}

}  // namespace store
