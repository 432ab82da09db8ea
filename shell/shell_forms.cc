/*
 * Registers all four shell forms with one runtime; only the chooser receives Module1, because its
 * options write House.
 */
#include "shell/shell_forms.h"

#include "shell/chooser_form.h"
#include "shell/notice_forms.h"
#include "shell/splash_form.h"

namespace shell {

void registerShellForms(platform::FormRuntime& runtime, Module1& module1) {
    registerSplashForm(runtime);
    registerChooserForm(runtime, module1);
    registerCreditsForm(runtime);
    registerLegalForm(runtime);
}

}  // namespace shell
