/*
 * Registers the credits and legal windows with the same code: the OK button unloads the window it
 * sits on.
 */
#include "shell/notice_forms.h"

#include <string>

#include "platform/form.h"
#include "shell/credits_design.h"
#include "shell/legal_design.h"

namespace shell {

namespace {

// The window's name is read at click time, so this one function serves both windows.
void unloadOnOk(platform::Form& form) {
    form.commandButton("Command1").onClick([&form] { form.runtime().unload(form.name()); });
}

}  // namespace

void registerCreditsForm(platform::FormRuntime& runtime) {
    runtime.registerForm(creditsDesign(), unloadOnOk);
}

void registerLegalForm(platform::FormRuntime& runtime) {
    runtime.registerForm(legalDesign(), unloadOnOk);
}

}  // namespace shell
