// The program's entry point: hands the forms run time the five forms and
// Module1, starts it on the splash window and gives it control until the
// program ends. The program takes no command line.
#include <QApplication>
#include <QFile>
#include <QIcon>

#include "editor/editor_form.h"
#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/form_runtime.h"
#include "shell/module1.h"
#include "shell/shell_forms.h"

int main(int, char** argv) {
    // Only the program's name reaches Qt: no argument changes what it does.
    int argumentCount = 1;
    char* arguments[] = {argv[0], nullptr};
    QApplication application(argumentCount, arguments);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("gearfront-db"));
    QApplication::setDesktopFileName(
        QStringLiteral("org.gearfront.GearfrontDb"));  // the desktop entry
    if (QFile::exists(QStringLiteral(":/icons/gearfront.ico"))) {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/gearfront.ico")));
    }
    platform::applyApplicationLook();
    platform::installTypefaceSubstitutes();

    shell::Module1 module1;  // House exists, unset, before the first form loads.
    platform::FormRuntime runtime;
    shell::registerShellForms(runtime, module1);
    editor::registerEditorForm(runtime, module1);
    QObject::connect(&runtime, &platform::FormRuntime::finished, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    runtime.start(shell::kStartupForm);
    return QApplication::exec();
}
