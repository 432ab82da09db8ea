/*
 * Shows an image control as a widget that paints its stored pixmap scaled to its whole rectangle,
 * with smooth filtering, and paints nothing while the pixmap is null. Image reads and replaces
 * that pixmap through its widget, and calls update after a change so it is repainted.
 */
#include "platform/image.h"

#include <QPainter>

#include "platform/qt_text.h"

namespace platform {

namespace {

class ImageWidget : public QWidget {
  public:
    using QWidget::QWidget;

    QPixmap picture;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (picture.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), picture);
    }
};

}  // namespace

Image::Image(Form& form, const ControlDesign& design, QWidget* container) : Control(form, design) {
    auto* image = new ImageWidget(container);
    widget_ = image;
    placeWidget(image, design);
    image->setFocusPolicy(Qt::NoFocus);
    // A picture that cannot be found leaves the image empty, as one without a picture.
    if (!design.picture.empty()) image->picture.load(toQString(design.picture));
}

QPixmap Image::picture() const {
    // The cast holds because widget_ is always the ImageWidget made in the constructor.
    return static_cast<ImageWidget*>(widget_)->picture;
}

void Image::setPicture(const QPixmap& picture) {
    static_cast<ImageWidget*>(widget_)->picture = picture;
    widget_->update();
}

}  // namespace platform
