// The fields of the card tables and the editor controls that edit them.
// A field is either a flag, edited by a check box (`Check1`..`Check7`), or
// text, edited by a text box (`Text1`..`Text10`); the program passes text on
// untouched, also in the fields that hold numbers.
#pragma once

#include <span>
#include <string_view>

namespace store {

enum class FieldKind { Text, Flag };

struct CardField {
    std::string_view name;     // column name in the card table ("DeployCost")
    std::string_view control;  // editor control bound to it ("Text3")
    FieldKind kind;

    bool operator==(const CardField&) const = default;
};

// All seventeen fields, in the order the card-type switch binds them. The
// fields of each card type are this list restricted to that type.
std::span<const CardField> allCardFields();

}  // namespace store
