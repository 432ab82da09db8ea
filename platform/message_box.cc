/*
 * Shows messages through a single process-wide presenter kept in a function-local static; while it
 * is empty, a modal warning box over the active window is used instead.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {

MessagePresenter& installedPresenter() {
    static MessagePresenter presenter;
    return presenter;
}

}  // namespace

void showMessage(const QString& title, const QString& text) {
    if (const MessagePresenter& presenter = installedPresenter()) {
        presenter(title, text);
        return;
    }
    QMessageBox::warning(QApplication::activeWindow(), title, text);
}

MessagePresenter setMessagePresenter(MessagePresenter presenter) {
    // The old presenter is moved out first so that the caller gets it back.
    MessagePresenter previous = std::move(installedPresenter());
    installedPresenter() = std::move(presenter);
    return previous;
}

}  // namespace platform
