/*
 * Builds the top-level window of a form: a widget without a parent, with window flags taken from
 * the design's border and taskbar settings, laid out as an optional menu bar above a client-area
 * widget that gets the design's back colour. The menu bar is only made when menuBar() is first
 * called and goes into the layout's menu-bar slot, so placeOnScreen counts its height only if it
 * runs after the menus exist. Close events are always refused and passed on to the installed
 * report.
 */
#include "platform/form_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/qt_text.h"
#include "platform/twips.h"

namespace platform {

namespace {

// A borderless design gets a frameless window, made a splash screen when it stays off the taskbar;
// a bordered design kept off the taskbar becomes a tool window.
Qt::WindowFlags flagsFor(const FormDesign& design) {
    if (design.border == BorderStyle::None) {
        // No border, no title bar; a splash-type window stays out of the taskbar.
        return (design.showInTaskbar ? Qt::Window : Qt::SplashScreen) | Qt::FramelessWindowHint;
    }
    return design.showInTaskbar ? Qt::Window : Qt::Tool;
}

}  // namespace

FormWindow::FormWindow(const FormDesign& design)
    : QWidget(nullptr, flagsFor(design)), clientArea_(new QWidget(this)) {
    setObjectName(toQString(design.name));
    setWindowTitle(toQString(design.caption));
    // The window is never deleted by closing; whoever owns the form decides when it goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(clientArea_);
    clientArea_->setObjectName(QStringLiteral("clientArea"));
    clientArea_->setAutoFillBackground(true);
    setPaletteColour(clientArea_, QPalette::Window, design.backColor);
}

QMenuBar* FormWindow::menuBar() {
    if (menuBar_ == nullptr) {
        menuBar_ = new QMenuBar(this);
        // The menu bar belongs to the window, also on desktops with a global menu.
        menuBar_->setNativeMenuBar(false);
        menuBar_->setObjectName(QStringLiteral("menuBar"));
        static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar_);
    }
    return menuBar_;
}

void FormWindow::placeOnScreen(const FormDesign& design) {
    const int width = twipsToPixels(design.clientArea.width);
    const int height = twipsToPixels(design.clientArea.height);
    // QMenuBar's heightForWidth can give zero or less, so the size hint's height is used instead.
    const int menuHeight = menuBar_ != nullptr ? menuBar_->heightForWidth(width) : 0;
    const int barHeight =
        menuHeight > 0 ? menuHeight : (menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0);
    // The window moves up by the bar's height and grows by it, so the client area keeps the
    // designed top: a client top of 100 px with a 20 px bar puts the window at 80 px.
    setGeometry(twipsToPixels(design.clientArea.left),
                twipsToPixels(design.clientArea.top) - barHeight, width, height + barHeight);
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from hiding the window itself; with no report set, closing does
    // nothing.
    event->ignore();
    if (closeRequested_) closeRequested_();
}

}  // namespace platform
