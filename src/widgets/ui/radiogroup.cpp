/*
 * Lays out radio buttons in a grid and keeps index_ in step with them: clicks and SetItemIndex
 * both end in ButtonToggled, except for clearing the selection, which SetItemIndex does itself.
 */
#include "widgets/ui/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

namespace kv::ui {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : GroupBox(title, parent), group_(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    columns = std::max(1, columns);
    // Rounded up: 5 items in 2 columns give 3 rows, so items 0 to 2 fill the first column and 3
    // and 4 the second.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        // Items run down the first column, then down the next.
        grid->addWidget(button, i % rows, i / rows);
        buttons_.push_back(button);
    }
    connect(group_, &QButtonGroup::idToggled, this, &RadioGroup::ButtonToggled);
}

void RadioGroup::SetItemIndex(int index) {
    index = std::clamp(index, -1, Count() - 1);
    if (index == index_) return;
    if (index >= 0) {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
        return;  // ButtonToggled records it and raises Clicked
    }
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted
    // meanwhile. ButtonToggled ignores unchecking, hence index_ and the signal are handled here.
    group_->setExclusive(false);
    for (auto* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
    index_ = -1;
    emit Clicked();
}

void RadioGroup::ButtonToggled(int index, bool checked) {
    if (!checked || index == index_) return;
    index_ = index;
    emit Clicked();
}

}  // namespace kv::ui
