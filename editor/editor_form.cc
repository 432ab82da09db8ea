#include "editor/editor_form.h"

#include <memory>

#include "editor/card_type_switch.h"
#include "editor/editor_design.h"
#include "editor/equipment_number_boxes.h"
#include "editor/record_commands.h"
#include "editor/speed_selector.h"
#include "editor/start_state.h"
#include "platform/form.h"

namespace editor {

namespace {

// The card shown is written before the editor goes away; when it cannot be,
// the editor stays with the typed values on screen and the message says why.
bool cardWritten(const platform::Form& form) {
    return form.dataControl("Data1").writePending();
}

void selectHouse(platform::Form& form) {
    if (!cardWritten(form)) return;
    platform::FormRuntime& runtime = form.runtime();
    runtime.load("Form1").setVisible(true);
    form.setVisible(false);
    runtime.unload("Form2");
}

void attachEditorCode(platform::Form& form, shell::Module1& module1) {
    form.onLoad([&form, &module1] { loadEditor(form, module1); });
    auto cardTypeSwitch = std::make_shared<CardTypeSwitch>(form, module1);
    form.listBox("List1").onClick([cardTypeSwitch] { cardTypeSwitch->run(); });
    attachSpeedSelector(form);
    attachEquipmentNumberBoxes(form);
    attachRecordCommands(form);
    // Closing the window, like "&Exit" below, first writes the card shown;
    // when that fails the program runs on on purpose, as ending it would
    // lose what the player typed.
    form.onQueryClose([&form] { return cardWritten(form); });
    form.commandButton("Command3").onClick([&form] { selectHouse(form); });
    form.menu("mnuHouse").onClick([&form] { selectHouse(form); });
    form.menu("mnuAbout").onClick([&form] { form.runtime().load("Form3").setVisible(true); });
    form.menu("mnuLegal").onClick([&form] { form.runtime().load("Form4").setVisible(true); });
    // "&Exit" ends the program only once the card shown is written; when it
    // cannot be, the program deliberately keeps running with the card on
    // screen, rather than end at once and drop the player's typing.
    form.menu("mnuExit").onClick([&form] {
        if (!cardWritten(form)) return;
        platform::FormRuntime& runtime = form.runtime();
        runtime.unload("Form1");
        runtime.unload("Form3");
        runtime.end();
    });
}

}  // namespace

void registerEditorForm(platform::FormRuntime& runtime, shell::Module1& module1) {
    runtime.registerForm(editorDesign(),
                         [&module1](platform::Form& form) { attachEditorCode(form, module1); });
}

}  // namespace editor
