// The top-level window of a loaded form: an optional menu bar above the
// client area, where the controls stand. The window is placed so that its
// client area lies at the design's place on the screen. Closing it as a
// window manager does (the close box, QWidget::close) only reports the
// request; the run time then unloads the form.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/form_design.h"

class QMenuBar;

namespace platform {

class FormWindow : public QWidget {
  public:
    explicit FormWindow(const FormDesign& design);

    QWidget* clientArea() const { return clientArea_; }
    // Made on first use; a form without menus has none.
    QMenuBar* menuBar();

    // Puts the client area at the design's place, below the menu bar if any.
    void placeOnScreen(const FormDesign& design);

    void setCloseRequestReport(std::function<void()> report) {
        closeRequested_ = std::move(report);
    }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* clientArea_;
    QMenuBar* menuBar_ = nullptr;
    std::function<void()> closeRequested_;
};

}  // namespace platform
