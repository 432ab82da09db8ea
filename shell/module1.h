// Module1: the program's one global variable, House, the key of the house the
// player chose last. It belongs to no window, so no load or unload touches
// it: unset when the program starts, written only by the chooser's options,
// never cleared.
#pragma once

#include <optional>
#include <string>

namespace shell {

struct Module1 {
    std::optional<std::string> House;
};

}  // namespace shell
