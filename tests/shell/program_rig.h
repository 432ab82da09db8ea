// The whole program on the offscreen platform: the five forms and Module1
// registered as the entry point does, with helpers that act as the user
// (clicks on the real widgets, menu entries, close boxes) and read which
// forms are loaded and visible. The forms' timers count a clock the test
// steps.
#pragma once

#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>

#include "editor/editor_form.h"
#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/form_runtime.h"
#include "shell/module1.h"
#include "shell/shell_forms.h"
#include "tests/support/manual_clock.h"

struct ProgramRig {
    shell::Module1 module1;
    ManualClock clock;
    platform::FormRuntime runtime{clock};
    QSignalSpy finished{&runtime, &platform::FormRuntime::finished};

    ProgramRig() {
        shell::registerShellForms(runtime, module1);
        editor::registerEditorForm(runtime, module1);
    }

    static void setUpApplication() {
        QApplication::setQuitOnLastWindowClosed(false);
        platform::applyApplicationLook();
        platform::installTypefaceSubstitutes();
    }

    void start() { runtime.start(shell::kStartupForm); }

    // "Form1(hidden) Form2": the loaded forms in name order, marked when hidden.
    // A form's Visible and its window's visibility must agree.
    std::string state() const {
        std::string result;
        for (const std::string& name : runtime.loadedForms()) {
            const platform::Form* form = runtime.find(name);
            const bool shown = form->window()->isVisible();
            if (shown != form->visible()) return "inconsistent " + name;
            if (!result.empty()) result += ' ';
            result += name + (shown ? "" : "(hidden)");
        }
        return result;
    }

    platform::Form& form(const char* name) const {
        platform::Form* found = runtime.find(name);
        if (found == nullptr) qFatal("%s is not loaded", name);
        return *found;
    }

    void click(const char* formName, const char* control) const {
        QWidget* widget = form(formName).find(control)->widget();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }

    // A menu entry as the user picks it: the bar entry, or the entry of its drop-down.
    void pickMenu(const char* formName, const char* menu) const {
        form(formName).menu(menu).action()->trigger();
    }

    // Closing a window as a window manager does.
    void closeBox(const char* formName) const { form(formName).window()->close(); }

    // From start-up to the chooser, once the splash's timer has fired.
    bool reachChooser() {
        start();
        clock.advance(kSplashMilliseconds);
        QCoreApplication::processEvents();  // the window system's, as focus
        return state() == "Form1";
    }

    // From start-up to the editor with a house chosen (or none for nullptr).
    bool reachEditor(const char* option) {
        if (!reachChooser()) return false;
        if (option != nullptr) click("Form1", option);
        click("Form1", "Command1");
        clock.advance(kChooserMilliseconds);
        QCoreApplication::processEvents();
        return state() == "Form2";
    }

    // The splash's and the chooser's timer intervals.
    static constexpr int kSplashMilliseconds = 200;
    static constexpr int kChooserMilliseconds = 1;
};
