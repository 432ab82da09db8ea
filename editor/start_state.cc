#include "editor/start_state.h"

#include <array>
#include <string>

#include "platform/form_runtime.h"
#include "platform/qt_text.h"
#include "store/card_type.h"
#include "store/house_keys.h"

namespace editor {

namespace {

// The right half of the window, hidden in this order; hiding Frame1 hides
// its option buttons with it.
constexpr std::array<std::string_view, 16> kVorrControls{
    "Check1", "Check2", "Check3", "Check5", "Check6", "Check7", "Text7",  "Text8",
    "Text10", "Text4",  "Text5",  "Text6",  "Label6", "Label7", "Label8", "Frame1",
};

// The first emblem house whose key equals House, exactly; Image1 to Image10
// of the chooser hold the emblems in the same order as the keys.
void showHouseEmblem(platform::Form& form, const shell::Module1& module1) {
    if (!module1.House) return;
    const platform::Form* chooser = form.runtime().find("Form1");
    if (chooser == nullptr) return;
    const auto keys = store::emblemHouseKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (*module1.House == keys[i]) {
            form.image("Image1").setPicture(
                chooser->image("Image" + std::to_string(i + 1)).picture());
            return;
        }
    }
}

}  // namespace

void loadEditor(platform::Form& form, const shell::Module1& module1) {
    for (std::string_view name : kVorrControls) form.find(name)->setVisible(false);
    platform::ListBox& list = form.listBox("List1");
    for (const store::CardType& type : store::cardTypes()) {
        list.addItem(platform::toQString(type.listText));
    }
    showHouseEmblem(form, module1);
}

}  // namespace editor
