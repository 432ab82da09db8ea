#include "shell/splash_form.h"

#include "platform/form.h"
#include "shell/splash_design.h"

namespace shell {

void registerSplashForm(platform::FormRuntime& runtime) {
    runtime.registerForm(splashDesign(), [](platform::Form& form) {
        form.timer("Timer1").onTimer([&form] {
            platform::Form& chooser = form.runtime().load("Form1");
            chooser.setVisible(true);
            form.setVisible(false);
            // Unloading stops the timer, so it ticks only this once.
            form.runtime().unload("Form5");
        });
    });
}

}  // namespace shell
