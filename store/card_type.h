// The three card types of the editor's card-type list. The list index is the
// identity: entries are added in this order when the editor loads.
#pragma once

#include <span>
#include <string_view>

#include "store/card_field.h"

namespace store {

struct CardType {
    int listIndex;
    std::string_view listText;          // "'Vorr", with its apostrophe
    std::string_view tablePrefix;       // "Vorrs", without one
    std::span<const CardField> fields;  // binding order, this type's fields only
};

// The three card types in list order.
std::span<const CardType> cardTypes();

// The card type at a list index, or nullptr: any index but 0, 1 or 2 (the
// list's -1 while nothing is selected included) names no card type.
const CardType* cardTypeAt(int listIndex);

}  // namespace store
