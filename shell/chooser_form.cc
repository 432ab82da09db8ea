#include "shell/chooser_form.h"

#include <string>

#include "platform/form.h"
#include "shell/chooser_design.h"
#include "store/house_keys.h"

namespace shell {

namespace {

void attachChooserCode(platform::Form& form, Module1& module1) {
    // Option1 to Option12 stand in the order of the house keys.
    const auto keys = store::houseKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string key(keys[i]);
        form.optionButton("Option" + std::to_string(i + 1)).onClick([&module1, key] {
            module1.House = key;
        });
    }

    // "Launch": the chooser stays loaded, hidden, while the editor's Load
    // handler copies its emblem; its timer unloads it once this handler is over.
    form.commandButton("Command1").onClick([&form] {
        platform::Form& editor = form.runtime().load("Form2");
        editor.setVisible(true);
        form.setVisible(false);
        form.timer("Timer1").setEnabled(true);
    });

    form.timer("Timer1").onTimer([&form] { form.runtime().unload("Form1"); });
}

}  // namespace

void registerChooserForm(platform::FormRuntime& runtime, Module1& module1) {
    runtime.registerForm(chooserDesign(),
                         [&module1](platform::Form& form) { attachChooserCode(form, module1); });
}

}  // namespace shell
