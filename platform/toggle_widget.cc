/*
 * Paints a check-box or radio indicator and a wrapped caption itself. It keeps its own on state,
 * apart from QAbstractButton's checked state, which stays off because the button is not checkable.
 * Clicks and arrow keys only call the reports the owning control sets; the control then calls
 * setOn, which repaints only on a change.
 */
#include "platform/toggle_widget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace platform {

namespace {

// These sizes in pixels are shared by sizeHint, indicatorRect and paintEvent.
constexpr int kIndicatorSize = 13;
constexpr int kCaptionGap = 2;

}  // namespace

ToggleWidget::ToggleWidget(Indicator indicator, QWidget* parent)
    : QAbstractButton(parent), indicator_(indicator) {
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (report_) report_();
    });
}

void ToggleWidget::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

QSize ToggleWidget::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    // The width is the indicator, the gap and a one-line caption; the height is the taller of the
    // indicator and the caption. A 60 by 16 caption gives 75 by 16.
    return {kIndicatorSize + kCaptionGap + text.width(), std::max(kIndicatorSize, text.height())};
}

QRect ToggleWidget::indicatorRect() const {
    return {0, (height() - kIndicatorSize) / 2, kIndicatorSize, kIndicatorSize};
}

bool ToggleWidget::hitButton(const QPoint& pos) const {
    // The whole box, caption included, takes clicks, not only the indicator.
    return rect().contains(pos);
}

void ToggleWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (autoFillBackground()) painter.fillRect(rect(), palette().color(QPalette::Window));

    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = indicatorRect();
    option.state |= on_ ? QStyle::State_On : QStyle::State_Off;
    if (isDown()) option.state |= QStyle::State_Sunken;
    const auto element = indicator_ == Indicator::CheckBox ? QStyle::PE_IndicatorCheckBox
                                                           : QStyle::PE_IndicatorRadioButton;
    style()->drawPrimitive(element, &option, &painter, this);

    const int textLeft = kIndicatorSize + kCaptionGap;
    const QRect textArea(textLeft, 0, width() - textLeft, height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Clipping cuts off wrapped caption lines that overflow the box.
    painter.setClipRect(textArea);
    const QRect drawn = painter.boundingRect(textArea, flags, text());
    painter.drawText(textArea, flags, text());
    if (hasFocus() && !text().isEmpty()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame hugs the drawn caption, widened by a pixel on each side but kept within
        // the text area.
        focus.rect = drawn.adjusted(-1, 0, 1, 0).intersected(textArea);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ToggleWidget::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        default:
            // Other keys keep the base handling, so the space bar still clicks.
            QAbstractButton::keyPressEvent(event);
            return;
    }
    // Without an arrow report the key is ignored and passes on to the parent widget.
    if (arrowReport_) {
        arrowReport_(step);
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace platform
