// The rule that names a card table: the card type's prefix followed directly
// by the current house key, or the bare prefix while no house has been chosen.
#pragma once

#include <optional>
#include <string>

#include "store/card_type.h"

namespace store {

// "Vorrs" + "OttersLancers" gives "VorrsOttersLancers"; no house gives "Vorrs".
std::string cardTableName(const CardType& type, const std::optional<std::string>& house);

}  // namespace store
