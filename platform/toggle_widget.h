// The widget of check boxes and option buttons: an indicator at the left and
// a caption wrapped within the rest of the box, centred vertically. It never
// changes its own state: a click only reports itself, and the control decides
// (between handlers) what the new value is.
#pragma once

#include <QAbstractButton>
#include <functional>

namespace platform {

class ToggleWidget : public QAbstractButton {
  public:
    enum class Indicator { CheckBox, RadioButton };

    ToggleWidget(Indicator indicator, QWidget* parent);

    bool isOn() const { return on_; }
    void setOn(bool on);

    // Called for each user click (mouse, space bar or access key).
    void setClickReport(std::function<void()> report) { report_ = std::move(report); }
    // Called for an arrow key, with +1 for right or down and -1 for left or up.
    void setArrowReport(std::function<void(int)> report) { arrowReport_ = std::move(report); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    QRect indicatorRect() const;

    Indicator indicator_;
    bool on_ = false;
    std::function<void()> report_;
    std::function<void(int)> arrowReport_;
};

}  // namespace platform
