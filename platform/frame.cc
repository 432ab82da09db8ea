/*
 * Draws a frame control as a custom-painted widget: an etched rectangle whose top edge runs
 * through the middle of the caption's line, with the caption painted over that edge on the window
 * colour. The constructor makes this widget in the given container, places it, and applies the
 * design's font, colours and caption. It takes no focus.
 */
#include "platform/frame.h"

#include <QPainter>
#include <algorithm>

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/qt_text.h"

namespace platform {

namespace {

constexpr int kCaptionIndent = 6;

// An etched border that starts half a caption height down, with the caption
// set into its top edge on the frame's own background.
class FrameWidget : public QWidget {
  public:
    using QWidget::QWidget;

    void setCaption(const QString& caption) {
        caption_ = caption;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // Half the font height puts the border's top edge through the caption's middle; with a 16
        // px font the line lies at y = 8.
        const int lineY = metrics.height() / 2;
        // Stopping two pixels short leaves room for the light copy shifted one pixel right and
        // down, which together give the etched look.
        const QRect border(0, lineY, width() - 2, height() - lineY - 2);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(border);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(border.translated(1, 1));
        if (caption_.isEmpty()) return;
        const int textWidth = metrics.horizontalAdvance(caption_);
        // The caption box gets 4 px of padding for the text and is cut at the frame's right edge,
        // so a long caption is clipped there.
        const QRect captionArea(
            kCaptionIndent, 0, std::min(textWidth + 4, width() - kCaptionIndent), metrics.height());
        painter.fillRect(captionArea, palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(captionArea.adjusted(2, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption_);
    }

  private:
    QString caption_;
};

}  // namespace

Frame::Frame(Form& form, const ControlDesign& design, QWidget* container) : Control(form, design) {
    auto* frame = new FrameWidget(container);
    widget_ = frame;
    placeWidget(frame, design);
    frame->setFont(controlFont(design));
    frame->setFocusPolicy(Qt::NoFocus);
    frame->setAutoFillBackground(design.backColor.has_value());
    setPaletteColour(frame, QPalette::WindowText, design.foreColor);
    setPaletteColour(frame, QPalette::Window, design.backColor);
    frame->setCaption(toQString(design.caption));
}

}  // namespace platform
