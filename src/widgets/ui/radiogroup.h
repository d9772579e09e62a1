#pragma once
// A titled group of radio buttons with one selected index, -1 for none. Changing the index, by a
// click or by the program, raises Clicked once; selecting the item already selected raises
// nothing.

#include <QStringList>
#include <vector>
#include "widgets/ui/groupbox.h"

class QButtonGroup;
class QRadioButton;

namespace kv::ui {

class RadioGroup : public GroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QString& title, const QStringList& items, int columns = 1,
               QWidget* parent = nullptr);

    int ItemIndex() const { return index_; }
    // An index outside the items is cut to -1 .. last item; -1 leaves nothing selected.
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

  signals:
    void Clicked();

  private:
    void ButtonToggled(int index, bool checked);

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int index_ = -1;
};

}  // namespace kv::ui
