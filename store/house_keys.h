// The twelve house keys, in the order of the chooser's options. Keys are
// stored and compared exactly: no spaces, no apostrophes, case as written.
#pragma once

#include <span>
#include <string_view>

namespace store {

// "Orsk" .. "IronMantis", then "Core" and "Horde".
std::span<const std::string_view> houseKeys();

// The first ten keys: the houses that have an emblem, in the order the
// editor compares them. "Core" and "Horde" have none.
std::span<const std::string_view> emblemHouseKeys();

}  // namespace store
