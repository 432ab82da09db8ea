// The shell's part of the program: the splash, chooser, credits and legal
// forms, and the start-up form.
#pragma once

#include <string_view>

#include "platform/form_runtime.h"
#include "shell/module1.h"

namespace shell {

inline constexpr std::string_view kStartupForm = "Form5";

void registerShellForms(platform::FormRuntime& runtime, Module1& module1);

}  // namespace shell
