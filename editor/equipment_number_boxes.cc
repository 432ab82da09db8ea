/*
 * Pairs three equipment check boxes with their number boxes; on each click, a check box's number
 * box is shown exactly while that check box's value is 1, and is hidden otherwise.
 */
#include "editor/equipment_number_boxes.h"

#include <array>

namespace editor {

namespace {

struct FlagWithNumber {
    std::string_view flag;
    std::string_view number;
};

constexpr std::array<FlagWithNumber, 3> kFlagsWithNumbers{{
    {"Check5", "Text7"},
    {"Check6", "Text8"},
    {"Check7", "Text10"},
}};

}  // namespace

void attachEquipmentNumberBoxes(platform::Form& form) {
    for (const FlagWithNumber& entry : kFlagsWithNumbers) {
        platform::CheckBox& flag = form.checkBox(entry.flag);
        platform::TextBox& number = form.textBox(entry.number);
        flag.onClick([&flag, &number] { number.setVisible(flag.value() == 1); });
    }
}

}  // namespace editor
