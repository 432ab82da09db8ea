#include "platform/list_box.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <algorithm>
#include <functional>

#include "platform/appearance.h"
#include "platform/fonts.h"

namespace platform {

namespace {

enum class PickBy { Mouse, Keyboard };

// A list that never changes its selection by itself: it reports the item the
// user picks, and shows whatever the control then selects.
class ListWidget : public QListWidget {
  public:
    using QListWidget::QListWidget;

    // The row the user picked and how; the control decides what it raises.
    std::function<void(int, PickBy)> onPick;

  protected:
    // A click picks its item, also the one already selected.
    void mousePressEvent(QMouseEvent* event) override {
        setFocus(Qt::MouseFocusReason);
        pressedRow_ = -1;
        if (event->button() != Qt::LeftButton) return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid()) return;
        pressedRow_ = index.row();
        if (onPick) onPick(index.row(), PickBy::Mouse);
    }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    // A double-click's first press has picked its item; its second picks
    // nothing more, unless it lands on another item.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index.row() == pressedRow_) return;
        mousePressEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const int last = count() - 1;
        const int here = currentRow();
        const int page = std::max(1, viewport()->height() / std::max(1, sizeHintForRow(0)));
        int target = -2;
        switch (event->key()) {
            case Qt::Key_Up:
                target = here < 0 ? 0 : std::max(0, here - 1);
                break;
            case Qt::Key_Down:
                target = here < 0 ? 0 : std::min(last, here + 1);
                break;
            case Qt::Key_Home:
                target = 0;
                break;
            case Qt::Key_End:
                target = last;
                break;
            case Qt::Key_PageUp:
                target = std::max(0, here - page);
                break;
            case Qt::Key_PageDown:
                target = std::min(last, here + page);
                break;
            default:
                QWidget::keyPressEvent(event);
                return;
        }
        event->accept();
        if (last >= 0 && target >= 0 && onPick) onPick(target, PickBy::Keyboard);
    }

  private:
    int pressedRow_ = -1;  // the item under the last press, -1 for none
};

}  // namespace

ListBox::ListBox(Form& form, const ControlDesign& design, QWidget* container)
    : Control(form, design) {
    auto* list = new ListWidget(container);
    list_ = list;
    placeWidget(list, design);
    list->setFont(controlFont(design));
    list->setFocusPolicy(Qt::StrongFocus);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    setPaletteColour(list, QPalette::Text, design.foreColor);
    setPaletteColour(list, QPalette::Base, design.backColor);
    list->onPick = [this](int row, PickBy by) {
        deliver([this, row, by] {
            // A key that leaves the selection where it is selects nothing.
            if (by == PickBy::Keyboard && row == listIndex_) return;
            listIndex_ = row;
            showSelection();
            raise(onClick_);
        });
    };
}

QWidget* ListBox::widget() const {
    return list_;
}

void ListBox::addItem(const QString& item) {
    list_->addItem(item);
}

int ListBox::listCount() const {
    return list_->count();
}

QString ListBox::list(int index) const {
    const QListWidgetItem* item = list_->item(index);
    return item != nullptr ? item->text() : QString();
}

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= listCount()) return;
    const bool changed = index != listIndex_;
    listIndex_ = index;
    showSelection();
    if (changed && index >= 0) raise(onClick_);
}

void ListBox::showSelection() {
    if (listIndex_ < 0) {
        list_->clearSelection();
        list_->setCurrentRow(-1);
        return;
    }
    list_->setCurrentRow(listIndex_, QItemSelectionModel::ClearAndSelect);
}

}  // namespace platform
