// Message boxes shown by the forms layer, chiefly the data control's reports
// of database failures. The presenter is replaceable so that tests can read
// what would have been shown instead of waiting on a modal dialog.
#pragma once

#include <QString>
#include <functional>

namespace platform {

using MessagePresenter = std::function<void(const QString& title, const QString& text)>;

// Shows a message box with an OK button and returns once it has been closed
// (or at once, with a replaced presenter).
void showMessage(const QString& title, const QString& text);

// Installs `presenter` for every later message and returns the one it replaces.
// An empty presenter restores the modal dialog.
MessagePresenter setMessagePresenter(MessagePresenter presenter);

}  // namespace platform
