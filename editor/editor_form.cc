#include "editor/editor_form.h"

#include <string>

#include "editor/editor_design.h"
#include "platform/form.h"
#include "store/house_keys.h"

namespace editor {

namespace {

// The first emblem house whose key equals House, exactly; Image1 to Image10
// of the chooser hold the emblems in the same order as the keys.
void showHouseEmblem(platform::Form& form, const Module1& module1) {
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

void selectHouse(platform::Form& form) {
    platform::FormRuntime& runtime = form.runtime();
    runtime.load("Form1").setVisible(true);
    form.setVisible(false);
    runtime.unload("Form2");
}

void attachEditorCode(platform::Form& form, Module1& module1) {
    form.onLoad([&form, &module1] { showHouseEmblem(form, module1); });
    form.commandButton("Command3").onClick([&form] { selectHouse(form); });
    form.menu("mnuHouse").onClick([&form] { selectHouse(form); });
    form.menu("mnuAbout").onClick([&form] { form.runtime().load("Form3").setVisible(true); });
    form.menu("mnuLegal").onClick([&form] { form.runtime().load("Form4").setVisible(true); });
    form.menu("mnuExit").onClick([&form] {
        platform::FormRuntime& runtime = form.runtime();
        runtime.unload("Form1");
        runtime.unload("Form3");
        runtime.end();
    });
}

}  // namespace

void registerEditorForm(platform::FormRuntime& runtime, Module1& module1) {
    runtime.registerForm(editorDesign(),
                         [&module1](platform::Form& form) { attachEditorCode(form, module1); });
}

}  // namespace editor
